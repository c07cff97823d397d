#include "WholeState.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <map>
#include <vector>

#include "database/Data.h"
#include "sync/Sync.h"

namespace WholeState {

namespace {

enum TRule {
  rKeep,       // compared as stored
  rOwn,        // the row's own id: each database numbers its rows itself
  rRef,        // an id of another row, mapped through the pairs of the kind named (any kind: 0)
  rUser,       // a user id, read as the user's name
  rMask,       // an access mask of user bits, read as the names of the users it holds
  rText,       // a text that holds ids (a link's address): each long number read as rRef of any kind
  rShownName,  // the name of a record the program makes itself: reads the same stored empty or named
  rTrash,      // an item's status, 0 live, else in the trash: see kColumns
  rDrop,       // a value the run keeps different per side on purpose (see the reason)
  rSeriesTime, // a task's time: dropped in a contact's date task (see kColumns), else compared
};

struct TColumnRule {
  const char* Table;  // "*": every table that has the column
  const char* Column;
  TRule Rule;
  int32_t Kind;  // rRef: the pair kind (TSyncKind); 0 for an id of any kind
  const char* Reason;
};

// Tables whose rows belong to one database by nature, never compared.
const struct {
  const char* Table;
  const char* Reason;
} kPerDatabase[] = {
    {"SYNCINFO", "the pair table itself: each pair is stored in one of the two databases"},
    {"CONNECTIONS", "the log of this database's own connections, written at every opening"},
    {"DBPARAMS", "the database's own id, version, password hash and cipher"},
    {"HISTCONTACTS", "edit history, written by this database's own triggers at each update"},
    {"HISTGROUPS", "edit history, written by this database's own triggers at each update"},
    {"HISTNOTES", "edit history, written by this database's own triggers at each update"},
    {"HISTNOTETABS", "edit history, written by this database's own triggers at each update"},
    {"HISTPASSENTRIES", "edit history, written by this database's own triggers at each update"},
    {"HISTTASKS", "edit history, written by this database's own triggers at each update"},
    {"HISTTODOS", "edit history, written by this database's own triggers at each update"},
    {"*USERDATA",
     "a user's own view of an item on this database (order, expansion, selection, snooze): runs carry "
     "items, not each database's views of them"},
};

bool PerDatabase(const QString& Table) {
  for (const auto& x : kPerDatabase)
    if (x.Table[0] == '*' ? Table.endsWith(QLatin1String(x.Table + 1)) : Table == QLatin1String(x.Table)) return true;
  return false;
}

// The names that records the program makes itself show in English (an account's default mail
// folders, the calendars of contact dates and of to-dos): their own are stored without a name
// (the language file gives it), a copy of them with the name its source showed.
const QStringList kShownNames = {QString(),
                                 QStringLiteral("<null>"),
                                 QStringLiteral("Birthdays"),
                                 QStringLiteral("To-dos"),
                                 QStringLiteral("Inbox"),
                                 QStringLiteral("Outbox"),
                                 QStringLiteral("Sent Items"),
                                 QStringLiteral("Deleted Items"),
                                 QStringLiteral("Drafts"),
                                 QStringLiteral("Templates"),
                                 QStringLiteral("Spam"),
                                 QStringLiteral("Archive")};

constexpr int32_t kAny = 0;

// How each column is compared. A column not named here is compared as stored, unless its name
// starts with ID: such a column must be named (the check fails otherwise), so that a new
// reference is mapped rather than compared as a number that differs per side.
const TColumnRule kColumns[] = {
    // Columns of many tables.
    {"*", "IDUSER", rUser, 0, nullptr},
    {"*", "IDCREATOR", rUser, 0, nullptr},
    {"*", "IDEDITOR", rUser, 0, nullptr},
    {"*", "READACCESS", rMask, 0, nullptr},
    {"*", "WRITEACCESS", rMask, 0, nullptr},
    {"*", "DELETED", rDrop, 0, "when each side's copy went to the trash: a run deletes at its own time"},
    // Copies of these carry the time of the run that made or changed them (README).
    {"USERS", "LASTCHANGED", rDrop, 0, "a user's copy carries the time of its run"},
    {"THREADS", "LASTCHANGED", rDrop, 0, "a synchronization job's copy carries the time of its run"},
    {"MAILIDENTITIES", "LASTCHANGED", rDrop, 0, "an identity's copy carries the time of its run"},
    {"PGPKEYS", "LASTCHANGED", rDrop, 0, "a key's copy carries the time of its run"},
    // A contact's date series is written by the contact's store on each side, at that store's
    // time: its content is compared, not when each side wrote it.
    {"TASKS", "CREATED", rSeriesTime, 0, nullptr},
    {"TASKS", "LASTCHANGED", rSeriesTime, 0, nullptr},
    {"MAILFOLDERS", "NAME", rShownName, 0, nullptr},
    {"CALENDARS", "NAME", rShownName, 0, nullptr},
    // Each database's trash holds what was deleted there, also items the other side never had
    // (a one-way run deletes a copy that was never paired): an item in the trash, and every row
    // that refers to one (its links, series, reminders, ...), is left out. What goes to the trash
    // is the random runs' model's business.
    {"CONTACTS", "STATUS", rTrash, 0, nullptr},
    {"GROUPS", "STATUS", rTrash, 0, nullptr},
    {"NOTES", "STATUS", rTrash, 0, nullptr},
    {"NOTETABS", "STATUS", rTrash, 0, nullptr},
    {"PASSENTRIES", "STATUS", rTrash, 0, nullptr},
    {"PASSGROUPS", "STATUS", rTrash, 0, nullptr},
    {"TASKS", "STATUS", rTrash, 0, nullptr},
    {"TODOS", "STATUS", rTrash, 0, nullptr},

    {"ACCOUNTS", "IDACCOUNT", rOwn, 0, nullptr},
    {"ACCOUNTUSERDATA", "IDACCOUNT", rRef, skAccounts, nullptr},
    {"ANCHORS", "IDANCHOR", rOwn, 0, nullptr},
    {"ANCHORS", "IDPARENT", rRef, kAny, nullptr},
    {"ASSIGNEES", "IDTASK", rRef, kAny, nullptr},
    {"ASSIGNEES", "IDCONTACT", rRef, kAny, nullptr},
    {"ATTACHMENTS", "IDATTACHMENT", rOwn, 0, nullptr},
    {"ATTACHMENTS", "IDPARENT", rRef, kAny, nullptr},
    {"CALENDARS", "IDCALENDAR", rOwn, 0, nullptr},
    {"CALENDARS", "IDACCOUNT", rRef, skAccounts, nullptr},
    {"CALENDARUSERDATA", "IDCALENDAR", rRef, skCalendars, nullptr},
    {"CATEGORIES", "IDCATEGORY", rOwn, 0, nullptr},
    {"CONTACTFIELDS", "IDFIELD", rOwn, 0, nullptr},
    {"CONTACTFIELDS", "IDPARENT", rRef, skContactFields, nullptr},
    {"CONTACTFIELDS", "TASKCATEGORY", rRef, skCategories, nullptr},
    {"CONTACTFIELDUSERDATA", "IDFIELD", rRef, skContactFields, nullptr},
    {"CONTACTS", "IDCONTACT", rOwn, 0, nullptr},
    {"CONTACTS", "IDACCOUNT", rRef, skAccounts, nullptr},
    {"FIELDS", "IDFIELD", rKeep, 0, nullptr},  // a column of a view: fixed numbers
    {"FIELDS", "IDTABLE", rKeep, 0, nullptr},  // a view: fixed numbers
    {"FIELDS", "IDPARENT", rRef, kAny, nullptr},
    {"GROUPS", "IDCONTACT", rOwn, 0, nullptr},
    {"GROUPS", "IDPARENT", rRef, kAny, nullptr},
    {"GROUPS", "IDACCOUNT", rRef, skAccounts, nullptr},
    {"GROUPUSERDATA", "IDCONTACT", rRef, kAny, nullptr},
    {"INDICES", "IDPARENT", rRef, kAny, nullptr},
    {"INDICES", "IDITEM", rRef, kAny, nullptr},
    {"LINKS", "IDLINK", rOwn, 0, nullptr},
    {"LINKS", "IDITEM", rRef, kAny, nullptr},
    {"LINKS", "LINK", rText, 0, nullptr},
    {"MAILACCOUNTS", "IDACCOUNT", rOwn, 0, nullptr},
    {"MAILACCOUNTS", "IDIDENTITY", rRef, skMailIdentities, nullptr},
    {"MAILACCOUNTS", "IDOUTSERVER", rRef, skSMTPServers, nullptr},
    {"MAILACCOUNTS", "INBOXFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "OUTBOXFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "SENTFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "DELFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "DRAFTSFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "TEMPLATESFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "SPAMFOLDER", rRef, skMailFolders, nullptr},
    {"MAILACCOUNTS", "ARCHIVEFOLDER", rRef, skMailFolders, nullptr},
    {"MAILFOLDERS", "IDFOLDER", rOwn, 0, nullptr},
    {"MAILFOLDERS", "IDPARENT", rRef, skMailFolders, nullptr},
    {"MAILFOLDERS", "IDACCOUNT", rRef, skMailAccounts, nullptr},
    {"MAILICONS", "IDMAILICON", rOwn, 0, nullptr},
    {"MAILIDENTITIES", "IDIDENTITY", rOwn, 0, nullptr},
    {"MAILIDENTITIES", "IDACCOUNT", rRef, skMailAccounts, nullptr},
    {"MAILIDENTITIES", "IDSERVER", rRef, skSMTPServers, nullptr},
    {"MAILSMTPSERVERS", "IDSERVER", rOwn, 0, nullptr},
    {"MESSAGES", "IDMESSAGE", rOwn, 0, nullptr},
    {"MESSAGES", "IDPARENT", rRef, kAny, nullptr},
    {"MESSAGES", "IDFOLDER", rRef, skMailFolders, nullptr},
    {"MESSAGES", "IDACCOUNT", rRef, skMailAccounts, nullptr},
    {"MESSAGES", "IDMESSAGESTR", rKeep, 0, nullptr},  // the Message-ID header
    {"MESSAGES", "IDTHREAD", rKeep, 0, nullptr},      // a header's text
    {"MESSAGES", "CATEGORY", rRef, skCategories, nullptr},
    {"MESSAGESTRANS", "IDMESSAGE", rRef, kAny, nullptr},
    {"MESSAGEEMAILS", "IDMESSAGE", rRef, kAny, nullptr},
    {"MAILRULES", "IDRULE", rOwn, 0, nullptr},
    {"MAILRULECONDITIONS", "IDRULE", rRef, skMailRules, nullptr},
    {"MAILRULECONDITIONS", "IDCONDITION", rOwn, 0, nullptr},
    {"MAILRULEACTIONS", "IDRULE", rRef, skMailRules, nullptr},
    {"MAILRULEACTIONS", "IDFOLDER", rRef, skMailFolders, nullptr},
    {"NOTES", "IDNOTE", rOwn, 0, nullptr},
    {"NOTES", "IDPARENT", rRef, kAny, nullptr},
    {"NOTES", "IDNOTETREE", rRef, skNoteTrees, nullptr},
    {"NOTEUSERDATA", "IDNOTE", rRef, kAny, nullptr},
    {"NOTEUSERDATA", "SELECTEDTAB", rRef, kAny, nullptr},
    {"NOTETABS", "IDNOTETAB", rOwn, 0, nullptr},
    {"NOTETABS", "IDNOTE", rRef, kAny, nullptr},
    {"NOTETABUSERDATA", "IDNOTETAB", rRef, kAny, nullptr},
    {"NOTETREES", "IDNOTETREE", rOwn, 0, nullptr},
    {"NOTETREES", "IDACCOUNT", rRef, skAccounts, nullptr},
    {"NOTETREEUSERDATA", "IDNOTETREE", rRef, skNoteTrees, nullptr},
    {"NOTETREEUSERDATA", "SELECTEDNOTE", rRef, kAny, nullptr},
    {"NOTEICONS", "IDNOTEICON", rOwn, 0, nullptr},
    {"PARAMS", "MAILDEFACCOUNT", rRef, skMailAccounts, nullptr},
    {"PARAMS2", "IDPARENT", rRef, kAny, nullptr},
    {"PARTICIPANTS", "IDPARTICIPANT", rOwn, 0, nullptr},
    {"PARTICIPANTS", "IDITEM", rRef, kAny, nullptr},
    {"PARTICIPANTS", "IDCONTACT", rRef, kAny, nullptr},
    {"PASSENTRYFIELDS", "IDFIELD", rOwn, 0, nullptr},
    {"PASSENTRYFIELDUSERDATA", "IDFIELD", rRef, skPassFields, nullptr},
    {"PASSENTRIES", "IDPASSENTRY", rOwn, 0, nullptr},
    {"PASSENTRYUSERDATA", "IDPASSENTRY", rRef, kAny, nullptr},
    {"PASSGROUPS", "IDPASSGROUP", rOwn, 0, nullptr},
    {"PASSGROUPS", "IDPARENT", rRef, kAny, nullptr},
    {"PASSGROUPUSERDATA", "IDPASSGROUP", rRef, kAny, nullptr},
    {"PGPKEYS", "IDKEY", rOwn, 0, nullptr},
    {"REMINDERS", "IDREMINDER", rOwn, 0, nullptr},
    {"REMINDERS", "IDTASK", rRef, kAny, nullptr},
    {"REMINDERS", "IDFIELD", rRef, skContactFields, nullptr},
    {"REMINDERUSERDATA", "IDREMINDER", rDrop, 0,
     "reminders have no pairs of their own (they go with their item): the row is still counted and compared"},
    {"REPEATINFO", "IDTASK", rRef, kAny, nullptr},
    {"RECEIVEDMESSAGES", "IDACCOUNT", rRef, skMailAccounts, nullptr},
    {"RECEIVEDMESSAGES", "IDMESSAGE", rKeep, 0, nullptr},  // the server's id of a message
    {"TASKFIELDS", "IDFIELD", rOwn, 0, nullptr},
    {"TASKFIELDUSERDATA", "IDFIELD", rRef, skToDoFields, nullptr},
    {"TASKS", "IDTASK", rOwn, 0, nullptr},
    {"TASKS", "TITLE", rText, 0, nullptr},  // a contact's date task links to its contact: a link row's id
    {"TASKS", "IDPARENT", rRef, kAny, nullptr},
    {"TASKS", "CATEGORY", rRef, skCategories, nullptr},
    {"TASKS", "IDCONTACT", rRef, kAny, nullptr},
    {"TASKS", "IDFIELD", rRef, skContactFields, nullptr},
    {"TASKS", "CALENDAR", rRef, skCalendars, nullptr},
    {"TASKUSERDATA", "IDTASK", rRef, kAny, nullptr},
    {"TEMPLATES", "IDTEMPLATE", rOwn, 0, nullptr},
    {"THREADS", "IDTHREAD", rOwn, 0, nullptr},
    {"TODOS", "IDTODO", rOwn, 0, nullptr},
    {"TODOS", "IDPARENT", rRef, kAny, nullptr},
    {"TODOS", "CATEGORY", rRef, skCategories, nullptr},
    {"TODOS", "IDLIST", rRef, skToDoLists, nullptr},
    {"TODOS", "FOLLOWUPID", rRef, kAny, nullptr},
    {"TODOUSERDATA", "IDTODO", rRef, kAny, nullptr},
    {"TODOLISTS", "IDTODOLIST", rOwn, 0, nullptr},
    {"TODOLISTS", "IDACCOUNT", rRef, skAccounts, nullptr},
    {"TODOLISTUSERDATA", "IDTODOLIST", rRef, skToDoLists, nullptr},
    {"TODOLISTUSERDATA", "SELECTEDTODO", rRef, kAny, nullptr},
    {"USERS", "IDUSER", rUser, 0, nullptr},
    {"USERS", "USERMASK", rDrop, 0,
     "each database gives its users bits of its own; masks elsewhere are compared as the names of their users"},
    {"USERS", "READACCESSMASK", rMask, 0, nullptr},
    {"USERS", "WRITEACCESSMASK", rMask, 0, nullptr},
    {"VIEWPARAMS", "IDVIEW", rKeep, 0, nullptr},  // a view: fixed numbers
    {"VIEWPARAMS", "IDPARENT", rRef, kAny, nullptr},
    {"VIEWPARAMS", "SELECTEDITEM", rRef, kAny, nullptr},
};

const TColumnRule* RuleOf(const QString& Table, const QString& Column) {
  const TColumnRule* common = nullptr;
  for (const TColumnRule& r : kColumns) {
    if (Column != QLatin1String(r.Column)) continue;
    if (Table == QLatin1String(r.Table)) return &r;
    if (r.Table[0] == '*') common = &r;
  }
  return common;
}

/// What one side's ids and users read as.
struct TSide {
  int Number = 1;
  // Pair kind -> this side's id -> the first database's id of its partner.
  std::map<int32_t, QHash<int64_t, int64_t>> Partner;
  QHash<int64_t, int64_t> AnyPartner;
  QHash<int64_t, QString> UserName;
  std::vector<std::pair<uint64_t, QString>> UserBits;

  /// A reference as both sides can read it: the first database's id of a paired row, "=id" of
  /// a row without a pair (equal only to the same id on the other side: rows every database
  /// holds under fixed ids).
  QString Ref(int32_t Kind, int64_t ID) const {
    if (ID == 0) return QStringLiteral("0");
    const QHash<int64_t, int64_t>* map = &AnyPartner;
    if (Kind != kAny) {
      auto it = Partner.find(Kind);
      if (it == Partner.end()) return QStringLiteral("=%1").arg(ID);
      map = &it->second;
    }
    auto p = map->constFind(ID);
    return p == map->constEnd() ? QStringLiteral("=%1").arg(ID) : QStringLiteral("#%1").arg(*p);
  }
  QString Mask(uint64_t M) const {
    if (M == ~uint64_t(0)) return QStringLiteral("everyone");
    QStringList names;
    for (const auto& [bit, name] : UserBits)
      if (bit && (M & bit) == bit) {
        names << name;
        M &= ~bit;
      }
    names.sort();
    if (M) names << QStringLiteral("bits %1").arg(M, 0, 16);
    return QStringLiteral("{%1}").arg(names.join(u','));
  }
};

QStringList ReadList(TDB& DB, const QString& SQL) {
  QStringList out;
  TSQLRef q = DB.ExecReadSQL(SQL);
  while (!q->Eof()) {
    out << q->Field(0).AsString().trimmed();
    q->Next();
  }
  q->Close();
  return out;
}

void ReadUsers(TDB& DB, TSide& S) {
  TSQLRef q = DB.ExecReadSQL(QStringLiteral("select IDUSER, NAME, USERMASK from USERS"));
  while (!q->Eof()) {
    const QString name = q->Field(1).AsString().trimmed();
    S.UserName.insert(q->Field(0).AsInt64(), name);
    S.UserBits.emplace_back(static_cast<uint64_t>(q->Field(2).AsInt64()), name);
    q->Next();
  }
  q->Close();
}

/// The pairs of every kind the two databases hold, read as a run reads them.
void ReadPairs(TDB& First, TDB& Second, TSide& S1, TSide& S2) {
  QSet<int32_t> kinds;
  for (TDB* db : {&First, &Second})
    for (const QString& k : ReadList(*db, QStringLiteral("select distinct IDDATABASE from SYNCINFO where SYNCTYPE=%1")
                                              .arg(static_cast<int>(stQIROSync))))
      kinds.insert(k.toInt());
  for (int32_t kind : kinds) {
    const auto pairs = GetSyncInfo(kind, First, Second, stQIROSync);
    QHash<int64_t, int64_t>& one = S1.Partner[kind];
    QHash<int64_t, int64_t>& two = S2.Partner[kind];
    for (int i = 0; i < pairs->Count(); ++i) {
      const TSyncInfo* p = pairs->Get(i);
      one.insert(p->idLocalRecord(), p->idLocalRecord());
      two.insert(p->idRecord(), p->idLocalRecord());
      S1.AnyPartner.insert(p->idLocalRecord(), p->idLocalRecord());
      S2.AnyPartner.insert(p->idRecord(), p->idLocalRecord());
    }
  }
}

QString Value(const TFbField& F) {
  if (F.IsNull()) return QStringLiteral("<null>");
  if (F.SQLType() == SQLTypeBlob) {
    const QByteArray data = F.AsByteArray();
    if (data.size() <= 60 && !data.contains('\0')) return QString::fromUtf8(data);
    return QStringLiteral("blob %1 %2")
        .arg(data.size())
        .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().left(12)));
  }
  return F.AsString();
}

/// A table of one side as read: its columns' rules and every row's values.
struct TTable {
  QString Name;
  QStringList Columns;
  std::vector<const TColumnRule*> Rules;
  std::vector<std::vector<QString>> Rows;  // as stored (Value), numbers as their digits
  std::vector<char> Trashed;               // per row: an item in the trash
};

/// A side's tables and where each row of an own id is.
struct TTables {
  std::vector<TTable> List;
  QHash<int64_t, std::pair<size_t, size_t>> ByOwnID;  // id -> table, row
};

void ReadTables(TDB& DB, const QStringList& Names, TTables& Out, QStringList& Unknown) {
  for (const QString& name : Names) {
    TTable t;
    t.Name = name;
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select * from \"%1\"").arg(name));
    for (int i = 0; i < q->FieldCount(); ++i) {
      const QString column = q->Field(i).Name().toUpper();
      const TColumnRule* r = RuleOf(name, column);
      if (!r && column.startsWith(QLatin1String("ID")) && !Unknown.contains(name + u'.' + column))
        Unknown << name + u'.' + column;
      t.Columns << column;
      t.Rules.push_back(r);
    }
    while (!q->Eof()) {
      std::vector<QString> row;
      bool trashed = false;
      for (int i = 0; i < q->FieldCount(); ++i) {
        row.push_back(Value(q->Field(i)));
        const TColumnRule* r = t.Rules[static_cast<size_t>(i)];
        if (r && r->Rule == rTrash && q->Field(i).AsInteger() != 0) trashed = true;
        if (r && r->Rule == rOwn && !q->Field(i).IsNull())
          Out.ByOwnID.insert(q->Field(i).AsInt64(), {Out.List.size(), t.Rows.size()});
      }
      t.Rows.push_back(std::move(row));
      t.Trashed.push_back(trashed);
      q->Next();
    }
    q->Close();
    Out.List.push_back(std::move(t));
  }
}

/// Whether a row is an item in the trash or refers to one.
bool InTrash(const TTables& T, const TTable& Table, size_t Row) {
  if (Table.Trashed[Row]) return true;
  for (size_t i = 0; i < Table.Rules.size(); ++i) {
    const TColumnRule* r = Table.Rules[i];
    if (!r || r->Rule != rRef || r->Kind != kAny) continue;
    auto at = T.ByOwnID.constFind(Table.Rows[Row][i].toLongLong());
    if (at != T.ByOwnID.constEnd() && T.List[at->first].Trashed[at->second]) return true;
  }
  return false;
}

/// Whether a row is one of a contact's date series (a task with a contact).
bool IsDateTask(const TTable& Table, const std::vector<QString>& Row) {
  if (Table.Name != QLatin1String("TASKS")) return false;
  const qsizetype contact = Table.Columns.indexOf(QLatin1String("IDCONTACT"));
  return contact >= 0 && Row[static_cast<size_t>(contact)] != QLatin1String("<null>") &&
         Row[static_cast<size_t>(contact)] != QLatin1String("0");
}

/// A row as both sides can read it; Depth 0 reads a reference to a row without a pair as
/// that row (one level deep, its own references read as ids).
QString RowText(const TTables& T, const TTable& Table, const std::vector<QString>& Row, const TSide& S, int Depth) {
  // Ids in a text are long numbers; short ones are text.
  static const QRegularExpression number(QStringLiteral("\\d{7,}"));
  const bool dateTask = IsDateTask(Table, Row);
  auto ref = [&](int32_t Kind, int64_t ID) {
    // Small numbers are fixed ids (a user, a default layout), never a record's random id: an id
    // of any kind that small is compared as it stands.
    if (Kind == kAny && ID >= 0 && ID < 1000) return QString::number(ID);
    QString v = S.Ref(Kind, ID);
    if (Kind != kAny) return v;
    auto at = T.ByOwnID.constFind(ID);
    if (at == T.ByOwnID.constEnd()) return v;
    const TTable& other = T.List[at->first];
    const std::vector<QString>& row = other.Rows[at->second];
    // Each side's contact writes its own date series, paired or not: a row of it reads as its
    // content (one level deep), whatever its id (its rows are checked by the date-task rule).
    const bool series = IsDateTask(other, row);
    if (Depth > 0) return series ? QStringLiteral("<a row of a date series>") : v;
    if (!series && !v.startsWith(u'=')) return v;
    return QStringLiteral("~%1{%2}").arg(other.Name, RowText(T, other, row, S, Depth + 1));
  };
  QStringList cols;
  for (size_t i = 0; i < Row.size(); ++i) {
    const TColumnRule* r = Table.Rules[i];
    TRule rule = r ? r->Rule : rKeep;
    if (rule == rSeriesTime) rule = dateTask ? rDrop : rKeep;
    if (rule == rOwn || rule == rDrop) continue;
    // The program reads NULL as an empty text, 0 or a zero date, and some stores write those.
    static const QString null = QStringLiteral("<null>");
    static const QStringList empty{QString(), QStringLiteral("0"), QStringLiteral("1899-12-30 00:00:00.000")};
    const QString& raw = empty.contains(Row[i]) ? null : Row[i];
    QString v;
    if (rule == rShownName) {
      v = kShownNames.contains(raw) ? QStringLiteral("<a name the language gives>") : raw;
    } else if (raw == QLatin1String("<null>") || rule == rKeep || rule == rTrash) {
      v = raw;
    } else if (rule == rRef) {
      v = ref(r->Kind, raw.toLongLong());
    } else if (rule == rUser) {
      // Each side is opened by its administrator, user 1, who writes a run's copies (their editor)
      // and owns the run's per-user rows there; a database another login made has that login as
      // user 1, so the two names may differ. Users' own rows keep their names.
      v = raw == QLatin1String("1") && Table.Name != QLatin1String("USERS")
              ? QStringLiteral("<user 1>")
              : S.UserName.value(raw.toLongLong(), QStringLiteral("user ") + raw);
    } else if (rule == rMask) {
      v = S.Mask(static_cast<uint64_t>(raw.toLongLong()));
    } else {  // rText
      qsizetype at = 0;
      for (auto it = number.globalMatch(raw); it.hasNext();) {
        const auto m = it.next();
        // A date task's title links to its contact through a link row of its own.
        v += raw.mid(at, m.capturedStart() - at) +
             (dateTask ? QStringLiteral("<its link>") : ref(kAny, m.captured().toLongLong()));
        at = m.capturedEnd();
      }
      v += raw.mid(at);
    }
    cols << Table.Columns[static_cast<qsizetype>(i)] + u'=' + v;
  }
  return cols.join(u'|');
}

}  // namespace

QString TResult::Summary() const {
  return QStringLiteral("whole state: %1 tables, %2 rows %3").arg(Tables).arg(Rows).arg(Equal() ? "equal" : "differ");
}

TResult Compare(TDB& First, TDB& Second, const QStringList& LeftOut) {
  TResult r;
  for (TDB* db : {&First, &Second})
    if (db->ReadFieldAsInteger(QStringLiteral("select first 1 coalesce(CRYPTOALG,0) from DBPARAMS")) != 0) {
      r.Differences = QStringLiteral("a database with a data password: the whole state is compared without one only");
      return r;
    }
  TSide side[2];
  side[1].Number = 2;
  ReadUsers(First, side[0]);
  ReadUsers(Second, side[1]);
  ReadPairs(First, Second, side[0], side[1]);

  QStringList tables = ReadList(First, QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where "
                                                      "coalesce(RDB$SYSTEM_FLAG,0)=0 and RDB$VIEW_BLR is null"));
  tables.erase(std::remove_if(tables.begin(), tables.end(), PerDatabase), tables.end());
  tables.sort();
  QStringList unknown, out;
  TTables read[2];
  ReadTables(First, tables, read[0], unknown);
  ReadTables(Second, tables, read[1], unknown);
  // The caller's columns left out: dropped as a rule would drop them.
  for (TTables& side : read)
    for (TTable& t : side.List)
      for (qsizetype i = 0; i < t.Columns.size(); ++i)
        if (LeftOut.contains(t.Name + u'.' + t.Columns[i])) {
          static const TColumnRule drop{"", "", rDrop, 0, "left out by the caller"};
          t.Rules[static_cast<size_t>(i)] = &drop;
        }
  for (size_t n = 0; n < read[0].List.size(); ++n) {
    const QString& table = read[0].List[n].Name;
    QStringList rows[2];
    for (int s : {0, 1}) {
      const TTable& t = read[s].List[n];
      for (size_t k = 0; k < t.Rows.size(); ++k)
        if (!InTrash(read[s], t, k)) rows[s] << RowText(read[s], t, t.Rows[k], side[s], 0);
      rows[s].sort();
    }
    const QStringList& one = rows[0];
    const QStringList& two = rows[1];
    ++r.Tables;
    r.Rows += one.size();
    if (one == two) continue;
    // Both sorted: a merge gives the rows only one side holds, with their counts.
    QStringList only[2];
    for (qsizetype i = 0, j = 0; i < one.size() || j < two.size();) {
      if (j >= two.size() || (i < one.size() && one[i] < two[j]))
        only[0] << one[i++];
      else if (i >= one.size() || two[j] < one[i])
        only[1] << two[j++];
      else
        ++i, ++j;
    }
    r.DifferingTables << table;
    out << QStringLiteral("%1: %2 rows on side 1, %3 on side 2").arg(table).arg(one.size()).arg(two.size());
    for (int s : {0, 1}) {
      for (qsizetype i = 0; i < only[s].size() && i < 8; ++i)
        out << QStringLiteral("  only on side %1: %2").arg(s + 1).arg(only[s][i].left(2000));
      if (only[s].size() > 8) out << QStringLiteral("  ... %1 more only on side %2").arg(only[s].size() - 8).arg(s + 1);
    }
  }
  if (!unknown.isEmpty()) {
    out.prepend(QStringLiteral("columns named like ids without a rule in WholeState.cpp: ") +
                unknown.join(QStringLiteral(", ")));
    r.DifferingTables.prepend(QStringLiteral("(columns without a rule)"));
  }
  r.Differences = out.join(u'\n');
  return r;
}

}  // namespace WholeState
