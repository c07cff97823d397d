// TDatabase::ChangePassword: every encrypted column and blob is read through the read cipher
// (old key) and written back through the write cipher (new key), all in write transaction 1, so
// that the database changes completely or not at all.
#include <QList>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/StatusFrm.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Frontend.h"

// One table to re-encrypt: the columns that identify a row, the columns re-written, and an
// optional row filter.
struct TRecodeTable {
  const char* Name;
  QList<const char*> Keys;
  QList<const char*> Columns;
  const char* Filter = nullptr;
};

namespace {

// The order is the order of the progress steps.
//
// Keys are those of the table's rows, so that one row's values never land in another row:
// MailAccounts rows are per user (every user has an account 1), Params2 rows per user and parent.
// MailRuleActions, MailRuleConditions and ReceivedMessages have no key at all (conditions share
// an idCondition after an upgrade gave them random ids, a message id may be received by several
// accounts, and no index would find it anyway): the record's own db-key serves, which also
// finds each row without a scan. Participants and MailRuleActions hold texts written through
// the cipher as well.
const QList<TRecodeTable>& RecodeTables() {
  static const QList<TRecodeTable> tables{
      {"Accounts", {"idAccount"}, {"Name"}},
      {"Anchors", {"idAnchor"}, {"Name"}},
      {"Attachments", {"idAttachment"}, {"FileName", "Data"}},
      {"Calendars", {"idCalendar"}, {"Name"}},
      {"Categories", {"idCategory"}, {"Name"}, "Name<>''"},
      {"ContactFields", {"idField"}, {"Name", "FieldValues"}},
      {"Contacts", {"idContact"}, {"Subject", "FieldsData", "FieldsData2", "Picture", "Path", "Tags"}},
      {"Groups", {"idContact"}, {"Subject", "FieldsData", "FieldsData2", "Path", "Tags"}},
      {"HistContacts", {"idHistory"}, {"Subject", "FieldsData", "FieldsData2", "Picture", "Tags"}},
      {"HistGroups", {"idHistory"}, {"Subject", "FieldsData", "FieldsData2", "Tags"}},
      {"HistNotes", {"idHistory"}, {"Title", "Tags"}},
      {"HistNoteTabs", {"idHistory", "idNoteHistory"}, {"Name", "Text", "Text2", "FormatedText"}},
      {"HistPassEntries", {"idHistory"}, {"Subject", "FieldsData", "FieldsData2", "Tags"}},
      {"HistTasks", {"idHistory"}, {"Title", "Text", "Text2", "Location", "Tags"}},
      {"HistToDos", {"idHistory"}, {"Title", "Text", "Text2", "Location", "Tags", "FieldsData", "FieldsData2"}},
      {"Links", {"idLink"}, {"Link"}},
      {"MailAccounts", {"idAccount", "idUser"}, {"Name", "InServer", "InLogin"}},
      {"MailFolders", {"idFolder"}, {"Name"}, "Name<>''"},
      {"MailIdentities", {"idIdentity"}, {"UserName", "Organization", "Email", "Reply", "SignatureHTML"}},
      {"MailSMTPServers", {"idServer"}, {"Server", "Login"}},
      {"MailRules", {"idRule"}, {"Name"}},
      {"MailRuleConditions", {"RDB$DB_KEY"}, {"Text"}},
      {"MailRuleActions", {"RDB$DB_KEY"}, {"Text"}},
      {"Messages",
       {"idMessage"},
       {"idMessageStr", "idThread", "Subject", "Headers", "Body", "BodyText", "Charset", "Tags"}},
      {"MessageEmails", {"Email"}, {"Email"}},
      {"Notes", {"idNote"}, {"Title", "Path", "Tags"}},
      {"NoteTabs", {"idNoteTab"}, {"Name", "Text", "Text2", "FormatedText", "Path"}},
      {"NoteTrees", {"idNoteTree"}, {"Name"}},
      {"NoteIcons", {"idNoteIcon"}, {"Icon"}},
      {"Params", {"idUser"}, {"ContPrintFields", "DropboxName", "DropboxRevision", "DropboxToken", "DropboxTokenSecret"}},
      {"Params2", {"idUser", "idParent", "Name"}, {"Name", "Text", "Text2"}},
      {"Participants", {"idParticipant"}, {"Name", "Email"}},
      {"PassEntryFields", {"idField"}, {"Name"}, "Name<>''"},
      {"PassEntries", {"idPassEntry"}, {"Subject", "FieldsData", "FieldsData2", "Path", "Tags"}},
      {"PassGroups", {"idPassGroup"}, {"Subject", "Path"}},
      {"PGPKeys", {"idKey"}, {"PublicData", "PrivateData", "Emails"}},
      {"ReceivedMessages", {"RDB$DB_KEY"}, {"idMessage"}},
      {"Reminders", {"idReminder"}, {"SoundFile", "MessageText", "RunProgram"}},
      {"SyncInfo", {"idUser", "SyncType", "idDevice", "idDatabase", "idLocalRecord"}, {"IDStr"}},
      {"TagColors", {"Tag"}, {"Tag"}},
      {"TaskFields", {"idField"}, {"Name", "FieldValues"}},
      {"Tasks", {"idTask"}, {"Title", "Text", "Text2", "Location", "Path", "Tags", "FieldsData", "FieldsData2"}},
      {"Templates", {"idTemplate"}, {"Name", "Text"}},
      {"Threads", {"idThread"}, {"Name", "URL", "Login", "Params"}},
      {"ToDos", {"idToDo"}, {"Title", "Text", "Text2", "Location", "Path", "Tags", "FieldsData", "FieldsData2"}},
      {"ToDoLists", {"idToDoList"}, {"Name"}},
      {"ViewParams", {"idUser", "idView", "idParent"}, {"SortFields"}},
  };
  return tables;
}

// The triggers that stamp the editor and check rights on every update. The history triggers
// must rest as well: they would record each re-encrypted row as a change, with its old
// ciphertext, which nothing re-encrypts afterwards.
const QStringList& UpdateTrigers() {
  static const QStringList names{
      QStringLiteral("ATTACHMENTS_BU0"), QStringLiteral("CONTACTS_BU0"),   QStringLiteral("GROUPS_BU0"),
      QStringLiteral("NOTES_BU0"),       QStringLiteral("NOTETABS_BU0"),   QStringLiteral("NOTETREES_BU0"),
      QStringLiteral("PASSENTRIES_BU0"), QStringLiteral("PASSGROUPS_BU0"), QStringLiteral("REMINDERS_BU0"),
      QStringLiteral("TASKS_BU0"),       QStringLiteral("TODOS_BU0"),      QStringLiteral("TODOLISTS_BU0"),
      QStringLiteral("CONTACTS_AU1"),    QStringLiteral("GROUPS_AU1"),     QStringLiteral("NOTES_AU1"),
      QStringLiteral("NOTETABS_AU1"),    QStringLiteral("PASSENTRIES_AU1"), QStringLiteral("TASKS_AU1"),
      QStringLiteral("TODOS_AU1"),
  };
  return names;
}

constexpr int kPumpEvery = 256;  // rows between two rounds of window events

// A user's Cancel, told apart from a failure.
struct TRecodeCancelled {};

}  // namespace

void TDatabase::SetTriggers(const QStringList& Names, bool Active) {
  StartTransaction(1);
  try {
    for (const QString& name : Names)
      ExecWriteSQL(1, QStringLiteral("ALTER TRIGGER %1 %2").arg(name, Active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")),
                   true);
    CommitTransaction(1);
  } catch (...) {
    RollbackTransaction(1);
    throw;
  }
}

void TDatabase::RecodeTable(const TRecodeTable& Table) {
  const int nCols = static_cast<int>(Table.Columns.size());
  const int nKeys = static_cast<int>(Table.Keys.size());
  QStringList cols, keys, sets, where;
  for (int i = 0; i < nCols; ++i) {
    cols << QLatin1String(Table.Columns[i]);
    sets << QStringLiteral("%1=:P%2").arg(QLatin1String(Table.Columns[i])).arg(i);
  }
  for (int j = 0; j < nKeys; ++j) {
    keys << QLatin1String(Table.Keys[j]);
    where << QStringLiteral("%1=:P%2").arg(QLatin1String(Table.Keys[j])).arg(10 + j);
  }
  QString select = QStringLiteral("select ") + (cols + keys).join(QLatin1Char(',')) + QStringLiteral(" from ") +
                   QLatin1String(Table.Name);
  if (Table.Filter) select += QStringLiteral(" where ") + QLatin1String(Table.Filter);
  // A table keyed by its one re-written column: each value once, updating all its rows at once.
  const bool selfKeyed = nCols == 1 && nKeys == 1 && cols == keys;
  if (selfKeyed) select += QStringLiteral(" group by 1");
  const QString update = QStringLiteral("update ") + QLatin1String(Table.Name) + QStringLiteral(" set ") +
                         sets.join(QLatin1Char(',')) + QStringLiteral(" where ") +
                         where.join(QStringLiteral(" and "));

  // The keys travel as stored, neither decrypted on reading nor encrypted on writing: after the
  // re-written columns in the row and in the parameters alike. (Numeric keys are never touched
  // by the cipher; excluding them as well changes nothing.)
  uint32_t noCrypt = 0;
  for (int j = 0; j < nKeys; ++j)
    if (nCols + j <= 31) noCrypt |= 1u << (nCols + j);
  struct TRestoreSets {
    uint32_t& Read;
    uint32_t& Write;
    ~TRestoreSets() { Read = Write = 0; }
  } restore{FReadNoCryptParams, FWriteNoCryptParams};
  FReadNoCryptParams = FWriteNoCryptParams = noCrypt;

  TSQLRef q = ExecReadSQL(select);
  struct TCloser {
    TSQLRef& Q;
    ~TCloser() {
      if (Q.Valid()) Q->Close();
    }
  } closer{q};
  TSQLRef w = PrepareWriteSQL(1, update);
  const bool main = IsMainThread();
  for (int row = 0; !q->Eof(); ++row) {
    const int n = nCols + nKeys;
    for (int i = 0; i < n; ++i) {
      TFbField& f = q->Field(i);
      TFbParam& p = w->Params(i);
      if (f.IsNull()) {
        p.SetNull();
        continue;
      }
      switch (f.SQLType()) {
        case SQLTypeChar:
        case SQLTypeVarchar:
          p.SetBytes(f.AsByteArray());
          break;
        case SQLTypeBlob:
          p.SetBlob(f.AsBlob());
          break;
        case SQLTypeDouble:
        case SQLTypeFloat:
          p.SetDouble(f.AsDouble());
          break;
        case SQLTypeTimestamp:
        case SQLTypeDate:
        case SQLTypeTime:
          p.SetDateTime(f.AsDateTime());
          break;
        default:
          p.SetInt64(f.AsInt64());
          break;
      }
    }
    w->ExecQuery();
    q->Next();
    if (main && row % kPumpEvery == kPumpEvery - 1) Frontend().ProcessMessages();
    if (StatusCancel()) throw TRecodeCancelled{};
  }
}

bool TDatabase::ChangePassword(const QString& NewPassword, TABSCryptoAlgorithm NewCryptoAlg) {
  if (!Connected()) throw EQIROError(QStringLiteral("The database is not open"));
  const QByteArray newPassword = StringToAnsi(NewPassword);
  const QByteArray oldPassword = FReadPassword;
  const TABSCryptoAlgorithm oldAlg = FReadCryptoAlg;
  const QList<TRecodeTable>& tables = RecodeTables();

  if (FEvents) FEvents->UnRegisterEvents();
  ShowStatus(QString(), static_cast<int>(tables.size()), true);
  StatusText(GetLangStr(NewPassword.isEmpty() ? 99 : 98));
  const bool wasLocked = FLocked;
  FLocked = true;

  bool cancelled = false;
  std::exception_ptr failure;
  bool triggersOff = false;
  try {
    SetTriggers(UpdateTrigers(), false);
    triggersOff = true;

    SetWriteCrypto(newPassword.isEmpty() ? nullptr : InitCryptoAlg(NewCryptoAlg, newPassword));
    FWritePassword = newPassword;
    FWriteCryptoAlg = NewCryptoAlg;
    StartTransaction(1);
    try {
      for (const TRecodeTable& table : tables) {
        if (StatusCancel()) throw TRecodeCancelled{};
        RecodeTable(table);
        StatusNextStep();
      }
      TSQLRef q = PrepareWriteSQL(1, QStringLiteral("update DBParams set PasswordHash=:P0,CryptoAlg=:P1"));
      q->Params(0).SetInt64(GetPasswordHash(NewPassword));
      q->Params(1).SetInt64(static_cast<int>(NewCryptoAlg));
      q->ExecQuery();
      CommitTransaction(1);
      SetPassword(newPassword, NewCryptoAlg);
    } catch (const TRecodeCancelled&) {
      cancelled = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (cancelled || failure) {
      try {
        RollbackTransaction(1);
      } catch (...) {
      }
      // Reading never changed: only the write side goes back.
      SetWriteCrypto(oldPassword.isEmpty() ? nullptr : InitCryptoAlg(oldAlg, oldPassword));
      FWritePassword = oldPassword;
      FWriteCryptoAlg = oldAlg;
    }
  } catch (...) {
    // Switching the triggers off failed: nothing was changed.
    failure = std::current_exception();
  }

  if (triggersOff) {
    try {
      SetTriggers(UpdateTrigers(), true);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  HideStatus();
  try {
    RegisterEngineEvents();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  FLocked = wasLocked;
  if (failure) std::rethrow_exception(failure);
  if (cancelled) return false;
  // The old, plain or differently encrypted record versions stay in the file until it is
  // rebuilt.
  Compress(0);
  return true;
}
