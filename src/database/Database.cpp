/*
 * Turns a file name and a login into a database that is ready for use, and creates, checks and
 * restores databases. Open(FileName) restores a backup file first if it is given one, lets
 * SetUserName choose the login and passes both to the four-argument Open, which connects and runs
 * OpenSteps: access checks, data password, upgrade, version record, rights, defaults. A step that
 * refuses returns false or throws, and either way the connection is closed again. The chosen login
 * is kept in file-level variables, so SetUserName must run before RestoreFromFile.
 */
#include "database/Database.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mutex>
#include <vector>

#include "database/NamedParams.h"
#include "database/Services.h"
#include "database/Upgrade.h"
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "foundation/StatusFrm.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Frontend.h"
#include "sql/SqlScripts.h"

// While this is set, OpenSteps may run CheckError before going on. It is cleared once that check
// lets the database through, and by CreateDatabase.
std::atomic<bool> BackupFailed{false};
TBackupSettings BackupSettings;

namespace {

// The login chosen by SetUserName for Open(FileName).
QString g_loginName;
QString g_loginPassword;

// Guards g_deleteCompletedToDos. Users copy the procedure under the lock and call the copy after
// releasing it, so the procedure never runs with the mutex held.
std::mutex g_toDosMutex;
TDeleteCompletedToDosProc g_deleteCompletedToDos;

// The ordinal of the to-do kind (itToDo) in the item model's kinds.
constexpr int kToDoKind = 4;
// The largest count still admitted: 100 connections pass, 101 are refused.
constexpr int kMaxConnections = 100;

bool IsAdminName(const QString& UserName) { return UserName.compare(AdminUserName, Qt::CaseInsensitive) == 0; }

// Sets "Name=Value" in a parameter list, replacing a line of that name.
void SetListValue(QStringList& list, const QString& name, const QString& value) {
  // The "=" belongs to the prefix, so a longer name that merely begins with this one does not
  // match.
  const QString prefix = name + QLatin1Char('=');
  for (QString& line : list)
    if (line.startsWith(prefix, Qt::CaseInsensitive)) {
      line = prefix + value;
      return;
    }
  list.append(prefix + value);
}

// Converted on the first call and kept for the life of the process, so the reference stays valid
// and the offsets in NewDBSetTerms keep matching the text.
const QString& NewDBScriptText() {
  static const QString text = AnsiToString(NewDBScript());
  return text;
}

// Where each "SET TERM" of the new-database script begins, in order: found once, as every
// statement looked up ends at the terminator the last of them before it sets.
const std::vector<qsizetype>& NewDBSetTerms() {
  static const std::vector<qsizetype> at = [] {
    const QString& script = NewDBScriptText();
    std::vector<qsizetype> found;
    for (qsizetype i = script.indexOf(QLatin1String("SET TERM "), 0, Qt::CaseInsensitive); i >= 0;
         i = script.indexOf(QLatin1String("SET TERM "), i + 1, Qt::CaseInsensitive))
      found.push_back(i);
    return found;
  }();
  return at;
}

// The main thread's window events while a service runs; false once the user pressed Cancel.
bool ServiceProgress(const QString&) {
  if (IsMainThread()) Frontend().ProcessMessages();
  return !StatusCancel();
}

}  // namespace

// Off the main thread no box is shown: the text is thrown as EQIROError. Code after a call, such
// as the "return false" in Connect, is therefore reached only on the main thread, and a worker's
// caller must expect the exception.
int DBMessage(const QString& Text, int CaptionId, int Flags) {
  if (!IsMainThread()) throw EQIROError(Text);
  return MsgBox(CaptionId, Text, Flags);
}

void SetDeleteCompletedToDosProc(TDeleteCompletedToDosProc Proc) {
  std::lock_guard<std::mutex> lock(g_toDosMutex);
  g_deleteCompletedToDos = std::move(Proc);
}

TDeleteCompletedToDosProc DeleteCompletedToDosProc() {
  std::lock_guard<std::mutex> lock(g_toDosMutex);
  return g_deleteCompletedToDos;
}

// Returns the script's text from Head up to its terminator, without the terminator and trimmed, or
// an empty string if Head does not occur. Callers that join statements must add the terminators
// themselves.
QString NewDBStatement(const QString& Head) {
  const QString& script = NewDBScriptText();
  qsizetype at = -1;
  for (qsizetype from = 0;;) {
    at = script.indexOf(Head, from, Qt::CaseInsensitive);
    if (at < 0) return QString();
    // The head must be a whole name: "DB_CONNECT0" must not find "DB_CONNECT01".
    const qsizetype after = at + Head.size();
    if (after >= script.size() || !(script[after].isLetterOrNumber() || script[after] == QLatin1Char('_'))) break;
    from = after;
  }
  // The terminator is ";" unless a SET TERM stands before the statement. upper_bound finds the
  // first SET TERM behind it, so the one before that is in force. With "SET TERM ^ ;" at 500 and
  // "SET TERM ; ^" at 900, a statement at 700 ends at "^" and one at 950 at ";".
  QChar term = QLatin1Char(';');
  const std::vector<qsizetype>& setTerms = NewDBSetTerms();
  if (const auto next = std::upper_bound(setTerms.begin(), setTerms.end(), at); next != setTerms.begin()) {
    const qsizetype setTerm = *std::prev(next);
    // "SET TERM " has nine characters, so the new terminator is the character at offset 9.
    if (setTerm + 9 < script.size()) term = script[setTerm + 9];
  }
  const qsizetype end = script.indexOf(term, at);
  return (end < 0 ? script.mid(at) : script.mid(at, end - at)).trimmed();
}

// ---------------------------------------------------------------------------------------------
// Login

bool SetUserName(const QString& FileName) {
  // A name without a server part takes the built-in administrator login and asks nothing. For a
  // server the stored login is used, or the user is asked when no password is stored. If the
  // dialog is cancelled the result is false and the earlier choice stays as it was.
  const QString conn = GetIBFileName(FileName);
  if (ExtractServerName(conn).isEmpty()) {
    g_loginName = AdminUserName;
    g_loginPassword = LocalAdminPassword;
    return true;
  }
  QString name = LoginName, password = LoginPassword;
  if (password.isEmpty()) {
    bool remember = false;
    if (!InputLogin(QString(), GetLangStr(3303), name, remember, password)) return false;
    name = name.toUpper();
    LoginName = name;
    // Without "remember" the stored password stays empty, so the next call for a server asks
    // again, with the name already filled in.
    LoginPassword = remember ? password : QString();
  }
  g_loginName = name;
  g_loginPassword = password;
  return true;
}

QString ChosenLoginName() { return g_loginName; }
QString ChosenLoginPassword() { return g_loginPassword; }

// ---------------------------------------------------------------------------------------------
// TDatabase

TDatabase::TDatabase() = default;

// Close must run here, while the TDatabase part still exists: in the base destructor virtual calls
// no longer reach this class, and the backup thread uses this object's members.
TDatabase::~TDatabase() { TDatabase::Close(); }

// Events are registered after every attach, so the reconnect at the end of CheckError brings them
// back too.
void TDatabase::OpenDataBase() {
  TDB::OpenDataBase();
  RegisterEngineEvents();
}

void TDatabase::CloseDataBase() {
  // The interest belongs to the attachment: cancel it while the attachment exists.
  if (FEvents) FEvents->UnRegisterEvents();
  TDB::CloseDataBase();
}

void TDatabase::Close() {
  // A backup thread uses this object's settings: it must end before they go.
  WaitBackupThread();
  FEventAlerts.clear();
  if (FEvents) FEvents->UnRegisterEvents();
  TDB::Close();
  FSecurityServiceEnabled = false;
  FBackupServiceEnabled = false;
}

// Ignoring case matters: CreateDatabase writes "user_name=" while Open writes "User_Name=", and
// both must be found. A missing name gives an empty string.
QString TDatabase::LoginValue(const QString& Name) {
  const QString prefix = Name + QLatin1Char('=');
  for (const QString& line : DBParams())
    if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
  return QString();
}

// Tells the user about a failed attach and returns false with the connection closed. Only
// EDatabaseError is handled; other exceptions pass through.
bool TDatabase::Connect(const QString& FileName) {
  try {
    TDB::Open(FileName);
    return true;
  } catch (const EDatabaseError& e) {
    Close();
    const QString message = e.Message();
    if (message.contains(QLatin1String("Error while trying to open file"))) {
      // A file that cannot be opened gets one more attempt if the user confirms with OK, for
      // instance after another program has released it. A second failure is shown in the engine's
      // own words.
      if (DBMessage(GetLangStr(2628), 80, MB_OKCANCEL | MB_ICONERROR) != IDOK) return false;
      try {
        TDB::Open(FileName);
        return true;
      } catch (const EDatabaseError& again) {
        Close();
        DBMessage(again.Message());
        return false;
      }
    }
    // The cases are told apart by the engine's English message text; a text that matches none of
    // them is shown unchanged.
    if (message.startsWith(QLatin1String("lock manager error")))
      DBMessage(GetLangStr(3325));
    else if (message.contains(QLatin1String("Database already opened with engine instance")))
      // Another program's engine has the local file open: in this program's world, another
      // synchronization (or the organizer itself) is using it.
      DBMessage(SafeFormat(GetLangStr(1037), {FileName}));
    else if (message.startsWith(QLatin1String("Your user name and password are not defined.")))
      DBMessage(GetLangStr(3322));
    else
      DBMessage(message);
    return false;
  }
}

bool TDatabase::Open(const QString& FileName, const QString& UserName, const QString& UserPassword,
                     const QString& DataPassword) {
  // SetListValue replaces an earlier login in place, so opening again with another user leaves no
  // second User_Name or Password line.
  SetListValue(DBParams(), QStringLiteral("User_Name"), UserName);
  SetListValue(DBParams(), QStringLiteral("Password"), UserPassword);
  if (!Connect(FileName)) return false;
  // OpenSteps itself never closes on refusal. A false result and an exception both end in Close
  // here, so a caller never keeps a half-opened database.
  try {
    if (OpenSteps(FileName, UserName, DataPassword)) return true;
  } catch (...) {
    Close();
    throw;
  }
  Close();
  return false;
}

// Steps after connecting; false = refused (the user has been told), the caller closes.
bool TDatabase::OpenSteps(const QString& FileName, const QString& UserName, const QString& DataPassword) {
  // The engine's log beside the program would only grow; the system's folder is not ours.
  QFile::remove(ProgramFolder() + QStringLiteral("firebird.log"));

  if (IsAdminName(UserName)) {
    // Counts rows without a RemotePID. A query that fails, as it does when the table is missing,
    // counts as 2, so that both cases lead to the script.
    int stale;
    try {
      stale = ReadFieldAsInteger(QStringLiteral("select count(idConnection) from Connections where RemotePID is null"));
    } catch (const EDatabaseError&) {
      stale = 2;
    }
    if (stale >= 1) RunConnectionsScript();
  }

  if (!ExtractServerName(DatabaseName()).isEmpty()) {
    const int count = GetConnectionsCount();
    if (count > kMaxConnections) {
      const QString text = SafeFormat(GetLangStr(3308), {count, kMaxConnections});
      if (!IsMainThread()) throw EQIROError(text);
      ShowMessage(text);
      return false;
    }
  }

  if (!IsAdminName(UserName)) {
    try {
      TFbService svc;
      svc.Attach(ExtractServerName(DatabaseName()), LoginValue(QStringLiteral("User_Name")),
                 LoginValue(QStringLiteral("Password")));
      FBackupServiceEnabled = true;
    } catch (const EDatabaseError&) {
    }
  }

  if (IsMainThread() && FBackupServiceEnabled && BackupFailed) {
    if (!CheckError()) return false;
    // Reached only when the check passed or the user chose to go on. A refusal leaves the flag
    // set.
    BackupFailed = false;
  }

  // A user without a row in Users reads as 0 and is refused just like one whose UserActive is not
  // 1.
  if (ReadFieldAsInteger(QStringLiteral("select UserActive from Users where Name=USER")) != 1) {
    DBMessage(GetLangStr(3322));
    return false;
  }

  // Installs the cipher hooks if the database has a data password. It has to precede the steps
  // that read or write encrypted text, the upgrade among them.
  if (!AskDataPassword(FileName, DataPassword)) return false;

  ::WriteAccessMask = -1;
  // All bits are set, here and in the process-wide mask, until ReadRights puts the user's own mask
  // in place; the upgrade and the version record run in between.
  FRights.WriteAccessMask = -1;

  uint16_t version = 0;
  if (!UpgradeDatabase(*this, version)) {
    if (UserID() != 1 && version < CurrentDBVersion) {
      DBMessage(GetLangStr(2607));
    } else if (version > CurrentDBVersion) {
      if (!IsMainThread()) throw EQIROError(GetLangStr(2613));
      // The version holds the major number above the low four bits and the minor number in them:
      // 37 is shown as 2 and 5, since 37 >> 4 = 2 and 37 & 15 = 5.
      DBMessage(SafeFormat(GetLangStr(193), {ProgramVersion, FileName, version >> 4, version & 15}));
    }
    return false;
  }
  // Only a database that this program may use records that it was opened by it: a refused one
  // (newer, or older and not upgraded) stays as it was.
  AppendDBVersion();

  ReadRights();

  // Listing the server's users serves as a probe: the flag is set when the request runs through. A
  // failing attach or start is ignored, as the database can be used without it.
  if (UserID() == 1 && !ExtractServerName(DatabaseName()).isEmpty()) {
    try {
      TFbService svc;
      svc.Attach(ExtractServerName(DatabaseName()), LoginValue(QStringLiteral("User_Name")),
                 LoginValue(QStringLiteral("Password")));
      svc.Start(DisplayUsersRequest());
      FSecurityServiceEnabled = RunService(svc, {});
    } catch (const EDatabaseError&) {
    }
  }

  SetDefaults();

  // BackupLast counts minutes from this date, while TDateTime counts days: 1440 gives 1440 * 60 /
  // 86400 = 1.0, which is 2 January 2020. A missing or unreadable value gives the epoch itself.
  const TDateTime epoch = EncodeDateTime(2020, 1, 1);
  bool ok = false;
  const int64_t minutes = LoadParam(*this, QStringLiteral("BackupLast")).trimmed().toLongLong(&ok);
  const TDateTime last = epoch + (ok ? static_cast<double>(minutes) * 60.0 / 86400.0 : 0.0);
  const int64_t size = LoadParam(*this, QStringLiteral("BackupSize")).trimmed().toLongLong(&ok);
  // Taken only after both parameters have been read, so the mutex is not held during database
  // access.
  std::lock_guard<std::mutex> lock(FBackupMutex);
  FBackupLast = last;
  FBackupSize = ok ? size : 0;
  return true;
}

void TDatabase::RunConnectionsScript() {
  // The table and triggers as the new-database script makes them, so that there is one form.
  auto createOrAlter = [](const QString& head) {
    // "CREATE TRIGGER" has 14 characters; mid(14) keeps the name and body behind the new words.
    // With OR ALTER the script can also run where the trigger already exists.
    QString text = NewDBStatement(head);
    if (text.startsWith(QLatin1String("CREATE TRIGGER"), Qt::CaseInsensitive))
      text = QStringLiteral("CREATE OR ALTER TRIGGER") + text.mid(14);
    return text;
  };
  // The table is committed before the triggers that use it are made. Trigger bodies contain ";",
  // so they are sent under the terminator "^". The last statement deletes the rows without a
  // RemotePID that OpenSteps counted.
  const QString script = NewDBStatement(QStringLiteral("CREATE TABLE CONNECTIONS")) +
                         QStringLiteral(";\nCOMMIT;\nSET TERM ^ ;\n") +
                         createOrAlter(QStringLiteral("CREATE TRIGGER DB_CONNECT0")) + QStringLiteral("^\n") +
                         createOrAlter(QStringLiteral("CREATE TRIGGER DB_DISCONNECT0")) +
                         QStringLiteral("^\nSET TERM ; ^\nGRANT SELECT ON CONNECTIONS TO PUBLIC;\n"
                                        "COMMIT;\ndelete from Connections where RemotePID is null;\n");
  // The script also runs for stale rows alone, when the table exists and CREATE TABLE raises an
  // error; it is therefore run with NoShowError set.
  ExecSQLStrings(1, script, false, true);
}

// Connections with the same RemotePID count once, and rows where it is null do not count. If the
// table cannot be read, the engine's list of attached users is counted instead, one item per
// attachment.
int TDatabase::GetConnectionsCount() {
  try {
    return ReadFieldAsInteger(QStringLiteral("select count(distinct RemotePID) from Connections"));
  } catch (const EDatabaseError&) {
  }
  // The users the engine reports as attached, one isc_info_user_names item each.
  const char items[] = {isc_info_user_names, isc_info_end};
  char buffer[32768];
  ISC_STATUS_ARRAY status;
  isc_database_info(status, DB().Handle(), sizeof items, items, sizeof buffer, buffer);
  // The status vector reports an error when it begins with 1 and a nonzero code. The result 0 then
  // lets the connection limit pass.
  if (status[0] == 1 && status[1] != 0) return 0;
  int count = 0;
  const char* p = buffer;
  const char* end = buffer + sizeof buffer;
  // Each item is a code byte, a two-byte length and that many bytes of data: a length of 7 moves p
  // on by 10. The loop ends at the first other code, normally isc_info_end, or when fewer than
  // three bytes are left.
  while (p + 3 <= end && *p == isc_info_user_names) {
    const int len = static_cast<int>(isc_vax_integer(p + 1, 2));
    p += 3 + len;
    ++count;
  }
  return count;
}

// Returns true when there is no password or the right one was given, false when the user cancels.
// A missing DBParams row counts as no password.
bool TDatabase::AskDataPassword(const QString& FileName, const QString& DataPassword) {
  int64_t hash = 0;
  {
    TSQLRef q = ExecReadSQL(QStringLiteral("select PasswordHash,CryptoAlg from DBParams"));
    if (!q->Eof()) {
      hash = q->Field(0).IsNull() ? 0 : q->Field(0).AsInt64();
      // Kept in the member because SetPassword below needs the algorithm the database was
      // encrypted with.
      FReadCryptoAlg = static_cast<TABSCryptoAlgorithm>(q->Field(1).IsNull() ? 0 : q->Field(1).AsInteger());
    }
    q->Close();
  }
  if (hash == 0) return true;
  QString candidate = DataPassword;
  bool first = true;
  // The password passed in is tried silently. If it does not match, the user is asked without an
  // error message; the message appears only from the first wrong entry on.
  while (GetPasswordHash(candidate) != hash) {
    if (!first) DBMessage(GetLangStr(93));
    first = false;
    if (!InputPassword(candidate, FileName)) return false;
  }
  // The hash is taken from the text, but the cipher is keyed with its ANSI bytes.
  SetPassword(StringToAnsi(candidate), FReadCryptoAlg);
  return true;
}

void TDatabase::AppendDBVersion() {
  // The marker in the SQL text makes the read hook skip the statement, so the list is not
  // decrypted even though the cipher is already installed.
  const QString text = ReadFieldAsString(QStringLiteral("select DBVersions from DBParams /*$NoCr*/"));
  QStringList items;
  for (const QString& item : text.split(QLatin1Char(','))) {
    const QString t = item.trimmed();
    if (!t.isEmpty()) items.append(t);
  }
  // A version already listed ends the method without a write, so each program version writes just
  // once per database.
  if (items.contains(ProgramVersion)) return;
  items.append(ProgramVersion);
  const QByteArray versions = StringToAnsi(items.join(QStringLiteral(", ")));
  // Each attempt has its own transaction and rolls it back before rethrowing, so the fallback
  // update does not start on top of the failed procedure call.
  const auto store = [&](const QString& sql) {
    StartTransaction(1);
    try {
      TSQLRef q = PrepareWriteSQL(1, sql);
      q->Params(0).SetBytes(versions);
      q->ExecQuery();
    } catch (...) {
      RollbackTransaction(1);
      throw;
    }
    CommitTransaction(1);
  };
  // Users may only read DBParams: they record the version through a procedure. A database
  // whose administrator has not opened it since lacks the procedure and takes the update.
  try {
    store(QStringLiteral("execute procedure SETDBVERSIONS(:P0)"));
  } catch (const EDatabaseError&) {
    store(QStringLiteral("update DBParams set DBVersions=:P0 /*$NoCr*/"));
  }
}

// Fills both the rights of this database and the process-wide ones. Without a row for the user,
// the defaults of TUserRights apply.
void TDatabase::ReadRights() {
  TSQLRef q = ExecReadSQL(QStringLiteral(
      "select UserMask,WriteAccessMask,FullAccess,EditCategory,EditContField,EditNoteIcon from Users where Name=USER"));
  TUserRights r;
  if (!q->Eof()) {
    // NULL reads as 0. As the edit columns are stored as permissions but kept as prohibitions, a
    // NULL in EditCategory sets NoEditCategory.
    auto i64 = [&](int i) { return q->Field(i).IsNull() ? int64_t(0) : q->Field(i).AsInt64(); };
    r.UserMask = i64(0);
    r.WriteAccessMask = i64(1);
    r.FullAccess = i64(2) == 1;
    r.NoEditCategory = i64(3) != 1;
    r.NoEditContField = i64(4) != 1;
    r.NoEditNoteIcon = i64(5) != 1;
  }
  q->Close();
  FRights = r;
  SetGlobalUserRights(r);
}

void TDatabase::SetDefaults() {
  {
    TSQLRef q = ExecReadSQL(QStringLiteral("select ViewMode from ParamView"));
    const bool none = q->Eof();
    // The cursor is closed before the insert; the answer was taken into none first.
    q->Close();
    if (none) ExecWriteSQL(1, QStringLiteral("insert into ParamView (ViewMode,ToDosViewMode) values(0,1)"), false);
  }
  if (IsItemEnabled(kToDoKind)) {
    TDeleteCompletedToDosProc proc;
    {
      std::lock_guard<std::mutex> lock(g_toDosMutex);
      proc = g_deleteCompletedToDos;
    }
    // DeleteCompletedToDos(DB, False) of the to-do model, installed by InitItemModel (mail/ModelHooks.cpp).
    if (proc) proc(*this, false);
  }
  // No row reads as 0, so the block runs only while table 1 has no rows for parent 1. It copies
  // those of parent 0 and then makes field 6 visible.
  if (ReadFieldAsInteger(QStringLiteral("select idField from FieldEditView where idTable=1 and idParent=1")) < 1) {
    StartTransaction(1);
    // The last argument, true, keeps both statements in the transaction started above, so they
    // take effect together. If one throws, the Close in Open rolls the transaction back.
    ExecWriteSQL(1,
                 QStringLiteral("insert into FieldEditView(idField,Visible,Width,FieldIndex,idTable,idParent) "
                                "select idField,Visible,Width,FieldIndex,1,1 from FieldFullView where idTable=1 "
                                "and idParent=0 and idField not in(select idField from FieldFullView where "
                                "idTable=1 and idParent=1)"),
                 true);
    ExecWriteSQL(1, QStringLiteral("update FieldEditView set Visible=1 where idField=6 and idTable=1 and idParent=1"),
                 true);
    CommitTransaction(1);
  }
}

bool TDatabase::Open(QString& FileName) {
  // A backup is recognised by its name, and all from the marker on is replaced: "Home.backup_2024"
  // becomes "Home_restored" plus FileExt. The second marker is looked for only if the first is
  // absent.
  qsizetype p = FileName.indexOf(QLatin1String(".backup_20"));
  if (p < 0) p = FileName.indexOf(QLatin1String(".backup_optimization"));
  if (p >= 0) {
    QString newName = FileName.left(p) + QStringLiteral("_restored") + FileExt;
    if (ExtractServerName(newName).isEmpty()) {
      if (!CheckFreeSpace(newName, GetFileSize(FileName))) return false;
      newName = GetNewFileName(newName);
    }
    ShowStatusText(QString(), GetLangStr(3324), true);
    bool ok = false;
    try {
      // The order matters: RestoreFromFile uses the login that SetUserName chooses. If the user
      // cancels there, no restore is started.
      ok = SetUserName(newName) && RestoreFromFile(FileName, newName);
    } catch (...) {
      HideStatus();
      throw;
    }
    HideStatus();
    if (!ok) return false;
    // FileName is the caller's own variable: after a successful restore it names the restored
    // database, not the backup. It is left unchanged if the restore fails.
    FileName = newName;
  }
  if (!SetUserName(FileName)) return false;
  return Open(FileName, g_loginName, g_loginPassword, DataPassword);
}

// Restores with the login in g_loginName and g_loginPassword. The callback notes a Cancel before
// it stops the service, which is how a cancelled restore is told from a failed one below.
bool TDatabase::RestoreFromFile(const QString& BackupFile, const QString& Target) {
  QStringList errors;
  bool cancelled = false;
  const bool ok = RestoreDatabase(
      ExtractDBFileName(BackupFile), Target, g_loginName, g_loginPassword,
      [&](const QString& line) {
        if (ServiceProgress(line)) return true;
        cancelled = true;
        return false;
      },
      &errors);
  // The service's own lines say why; a Cancel needs no message.
  if (!ok && !cancelled && !errors.isEmpty()) DBMessage(errors.join(QLatin1Char('\n')));
  return ok;
}

void InsertBuiltInNoteIcons(TDB& DB) {
  // Write transaction 1 must be open already. The statement is prepared once and executed with a
  // new id for each of the 73 rows, 0 to 72.
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')"));
  for (int i = 0; i <= 72; ++i) {
    q->Params(0).SetInt64(i);
    q->ExecQuery();
  }
}

// Leaves a finished but detached database; callers open it afterwards. An error at any point after
// the creation removes the new database and is rethrown.
void TDatabase::CreateDatabase(const QString& DatabaseName) {
  Close();
  DB().SetDatabaseName(DatabaseName);
  DBParams().clear();
  DBParams() << QStringLiteral("user_name=") + AdminUserName << QStringLiteral("password=") + LocalAdminPassword
             << QStringLiteral("page_size=4096") << QStringLiteral("sql_dialect=3");
  DB().CreateDatabase();
  try {
    StartTransaction(1);
    ExecSQLStrings(1, NewDBScriptText(), true, false);
    InsertBuiltInNoteIcons(*this);
    // Needs the schema made above. Setting FidDB directly as well as writing it to DBParams keeps
    // the cached id and the stored one equal.
    FidDB = CreateID(1);
    ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), FidDB, true);
    CommitTransaction(1);
    CloseDataBase();
  } catch (...) {
    // A database without its schema is of no use to anybody: remove what was just made.
    const QString made = TDB::DatabaseName();
    // Close clears the database name, so it was copied beforehand for RemoveDatabase.
    TDB::Close();
    RemoveDatabase(made, AdminUserName, LocalAdminPassword);
    throw;
  }
  // If the connection holds a name other than the one asked for, the file is renamed so that
  // callers find it where they wanted it.
  if (TDB::DatabaseName() != DatabaseName) {
    QFile::rename(ExtractDBFileName(TDB::DatabaseName()), ExtractDBFileName(DatabaseName));
    DB().SetDatabaseName(DatabaseName);
  }
  BackupFailed = false;
}

// Returns false only when the service reported a problem. Its lines are gathered in output and
// judged at the end. The connection name and login are taken from this object, so both must still
// be set although the database is detached.
bool TDatabase::ValidateDatabase(uint32_t Options) {
  QString output;
  bool cancelled = false;
  try {
    const QString conn = TDB::DatabaseName();
    const QString user = LoginValue(QStringLiteral("User_Name"));
    const QString password = LoginValue(QStringLiteral("Password"));
    const TServiceStop stop = AttachmentStop(conn, user, password);
    TFbService svc;
    svc.Attach(ExtractServerName(conn), user, password);
    svc.Start(RepairRequest(ExtractDBFileName(conn), RepairOptions(Options)));
    RunService(
        svc,
        [&](const QString& line) {
          if (!line.isEmpty()) output += line + QLatin1Char('\n');
          // On the main thread the progress callback keeps the window alive and watches the Cancel
          // button; on a worker it watches FValidateCancel. Returning false stops the service.
          if (IsMainThread()) {
            Frontend().ProcessMessages();
            if (StatusCancel()) cancelled = true;
          } else if (FValidateCancel) {
            cancelled = true;
          }
          return !cancelled;
        },
        nullptr, stop);
    if (!cancelled && !svc.Failed().isEmpty()) output += svc.Failed();
  } catch (const EDatabaseError&) {
    // A service that cannot be reached or started says nothing about the file, so this does not
    // count as damage.
    return true;
  }
  // A check stopped by Cancel has found nothing; what the stop itself printed is no finding.
  if (cancelled) return true;
  // A line containing ": " is taken as a finding; other output is not.
  return !output.contains(QLatin1String(": "));
}

// Returns whether the database may be used: it checked out, was mended, or the user chose to go on
// regardless. It must be called while connected and leaves the database connected, whatever the
// answer.
bool TDatabase::CheckError() {
  const QString file = ExtractDBFileName(TDB::DatabaseName());
  // Uses CloseDataBase and not Close, because Close would clear the name that ValidateDatabase and
  // OpenDataBase still need. If the orderly way fails, ForceClose drops the attachment.
  auto disconnect = [this] {
    try {
      CloseDataBase();
    } catch (const EDatabaseError&) {
      DB().ForceClose();
    }
  };
  disconnect();
  constexpr uint32_t kCheck = 198, kMend = 20;
  ShowStatusText(QString(), GetLangStr(2617), false);
  bool ok = RunValidateThread(kCheck);
  HideStatus();
  if (!ok) {
    if (DBMessage(GetLangStr(2608), 82, MB_YESNO | MB_ICONQUESTION) == IDYES) {
      const QFileInfo fi(file);
      // Mending changes the file in place, so a copy of its present state goes to the backup
      // folder first, with the time in its name.
      QFile::copy(file, GetBackupFolder(file) + fi.completeBaseName() + QStringLiteral(".backup_repair_") +
                            FormatDateTime(QStringLiteral("yyyyMMdd_hhmm"), Now()) + FileExt + QStringLiteral(".bak"));
      // The result of the mending run is not used; the check that follows decides.
      ValidateDatabase(kMend);
      ok = ValidateDatabase(kCheck);
      if (!ok) {
        // What the repair left may still be read page by page: a backup that skips checksums and
        // garbage, restored, gives a sound file.
        ShowStatusText(QString(), GetLangStr(2617), false);
        Compress(isc_spb_bkp_ignore_checksums | isc_spb_bkp_no_garbage_collect);
        // The next check needs the database detached again after Compress.
        disconnect();
        ok = ValidateDatabase(kCheck);
        HideStatus();
      }
      // The last resort is to ask whether to open the database as it is. A user who declined the
      // repair is not asked this, and the opening is refused.
      if (!ok) ok = DBMessage(GetLangStr(2609), 82, MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
  }
  // The later steps of OpenSteps read from this connection. After a refusal it is open as well,
  // and Open closes it.
  OpenDataBase();
  return ok;
}
