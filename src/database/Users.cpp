// TDatabase: the rights of server users and the removal of a user.
#include "database/Users.h"

#include <algorithm>

#include "database/Database.h"

namespace {

// Builds the phrase list once for both directions, so that what Grant hands out and what Revoke
// takes back cannot drift apart. A new table or view belongs in one of the two object arrays, and
// a procedure in the third.
QStringList MakeGrantScript() {
  static const char* const all[] = {
      "ACCOUNTS", "ACCOUNTUSERDATAVIEW", "ANCHOREDITVIEW", "ASSIGNEES", "ATTACHMENTEDITVIEW",
      "CALENDAREDITVIEW", "CALENDARUSERDATAVIEW", "CONTACTFIELDS", "CONTACTFIELDUSERDATAVIEW", "CONTACTEDITVIEW",
      "FIELDEDITVIEW", "GROUPEDITVIEW", "GROUPUSERDATAVIEW", "HISTCONTACTVIEW", "HISTGROUPVIEW", "HISTNOTEVIEW",
      "HISTNOTETABVIEW", "HISTPASSENTRYVIEW", "HISTTASKVIEW", "HISTTODOVIEW", "INDEXVIEW", "LINKS",
      "MAILACCOUNTVIEW", "MAILFOLDERVIEW", "MAILIDENTITYVIEW", "MAILSMTPSERVERVIEW", "MESSAGESTRANS", "MESSAGEVIEW",
      "MESSAGEEMAILVIEW", "MAILRULEVIEW", "MAILRULECONDITIONVIEW", "MAILRULEACTIONVIEW", "NOTEEDITVIEW",
      "NOTEUSERDATAVIEW", "NOTETABEDITVIEW", "NOTETABUSERDATAVIEW", "NOTETREEEDITVIEW", "NOTETREEUSERDATAVIEW",
      "PARAMVIEW", "PARAM2VIEW", "PARTICIPANTVIEW", "PASSENTRYFIELDS", "PASSENTRYFIELDUSERDATAVIEW",
      "PASSENTRYEDITVIEW", "PASSENTRYUSERDATAVIEW", "PASSGROUPEDITVIEW", "PASSGROUPUSERDATAVIEW", "PGPKEYVIEW",
      "REMINDERACTIVEVIEW", "REMINDEREDITVIEW", "REMINDERUSERDATAVIEW", "REPEATINFO", "RECEIVEDMESSAGEVIEW",
      "SYNCINFOVIEW", "TAGCOLORS", "TASKFIELDS", "TASKFIELDUSERDATAVIEW", "TASKEDITVIEW", "TASKUSERDATAVIEW",
      "TEMPLATEVIEW", "THREADVIEW", "TODOEDITVIEW", "TODOUSERDATAVIEW", "TODOLISTEDITVIEW", "TODOLISTUSERDATAVIEW",
      "TRASHVIEW", "VIEWPARAMVIEW"};
  // DBPARAMS is read only: its data password hash and cipher are the administrator's, and what
  // users record there goes through the procedures SETDBVERSIONS and SETDBID (granted to all).
  static const char* const select[] = {
      "ACCOUNTFULLVIEW", "DBPARAMS", "ANCHORFULLVIEW", "ATTACHMENTNAMEVIEW", "ATTACHMENTFULLVIEW", "CALENDARFULLVIEW",
      "CATEGORIES", "CONTACTFIELDFULLVIEW", "FIELDFULLVIEW", "GROUPFULLVIEW", "NOTEFULLVIEW", "NOTETABFULLVIEW",
      "NOTETREEFULLVIEW", "NOTEICONS", "PASSENTRYFIELDFULLVIEW", "PASSENTRYFULLVIEW", "PASSGROUPFULLVIEW",
      "REMINDERFULLVIEW", "TASKFIELDFULLVIEW", "TASKFULLVIEW", "TODOFULLVIEW", "TODOLISTFULLVIEW", "USERVIEW"};
  // Procedures take a privilege of their own kind, so they stay out of the sorted object list and
  // are appended in the order written here.
  static const char* const execute[] = {
      "CATEGORYITEMCOUNT", "EDITCHECK",      "GROUPHASPARENT",  "MAILFOLDERHASPARENT", "MESSAGEHASPARENT",
      "NEXTREMINDER",      "NOTEHASPARENT",  "PASSGROUPHASPARENT", "SELECTSUBGROUPS", "SELECTSUBNOTES",
      "SELECTSUBPASSGROUPS", "SELECTSUBTODOS", "TODOHASPARENT"};
  // The bare object name comes first in the pair because it is the sort key; sorting the phrases
  // themselves would put every ALL line before every SELECT line.
  std::vector<std::pair<QString, QString>> objects;  // object, phrase
  for (const char* o : all) objects.emplace_back(QLatin1String(o), QStringLiteral("ALL ON ") + QLatin1String(o));
  for (const char* o : select)
    objects.emplace_back(QLatin1String(o), QStringLiteral("SELECT ON ") + QLatin1String(o));
  // The two kinds end up interleaved by object: "SELECT ON ACCOUNTFULLVIEW" comes before "ALL ON
  // ACCOUNTS", since F sorts before S after the common "ACCOUNT".
  std::sort(objects.begin(), objects.end());
  QStringList script;
  for (const auto& o : objects) script << o.second;
  for (const char* p : execute) script << QStringLiteral("EXECUTE ON PROCEDURE ") + QLatin1String(p);
  return script;
}

// A user name as a quoted identifier: inner double quotes doubled, so that no name can end the
// identifier and add text of its own to a GRANT.
QString QuotedUser(const QString& UserName) {
  // The name A"B becomes "A""B", which SQL reads back as the one identifier A"B. Quoting also
  // keeps the case of the letters, so the caller must pass the name exactly as the engine knows
  // it.
  QString name = UserName;
  name.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + name + QLatin1Char('"');
}

// The rights that follow the user's edit flags.
const char* const kEditObjects[] = {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS"};

}  // namespace

// The list is built at the first call and kept until the process ends, so callers may hold the
// reference; C++ makes this first initialization happen once even with several threads.
const QStringList& GrantScript() {
  static const QStringList script = MakeGrantScript();
  return script;
}

// Two kinds of statement are mixed here: items other users may still need are kept and only get
// idEditor=1, while rows keyed by idUser are deleted. The id is appended as plain text, so the "="
// must stay the last character: id 7 gives "delete from Users where idUser=7".
const QStringList& DelUserScript() {
  static const QStringList script{
      QStringLiteral("delete from ContactFieldUserData where idUser="),
      QStringLiteral("update Contacts set idEditor=1 where idEditor="),
      QStringLiteral("delete from Fields where idUser="),
      QStringLiteral("update Groups set idEditor=1 where idEditor="),
      QStringLiteral("delete from GroupUserData where idUser="),
      QStringLiteral("delete from MailAccounts where idUser="),
      QStringLiteral("delete from MailRules where idUser="),
      QStringLiteral("update Notes set idEditor=1 where idEditor="),
      QStringLiteral("delete from NoteUserData where idUser="),
      QStringLiteral("update NoteTabs set idEditor=1 where idEditor="),
      QStringLiteral("delete from NoteTabUserData where idUser="),
      QStringLiteral("update NoteTrees set idEditor=1 where idEditor="),
      QStringLiteral("delete from NoteTreeUserData where idUser="),
      QStringLiteral("delete from Params where idUser="),
      QStringLiteral("delete from PassEntryFieldUserData where idUser="),
      QStringLiteral("update PassEntries set idEditor=1 where idEditor="),
      QStringLiteral("delete from PassEntryUserData where idUser="),
      QStringLiteral("update PassGroups set idEditor=1 where idEditor="),
      QStringLiteral("delete from PassGroupUserData where idUser="),
      QStringLiteral("delete from PGPKeys where idUser="),
      QStringLiteral("delete from ReminderUserData where idUser="),
      QStringLiteral("delete from SyncInfo where idUser="),
      QStringLiteral("delete from TaskFieldUserData where idUser="),
      QStringLiteral("update Tasks set idEditor=1 where idEditor="),
      QStringLiteral("delete from Templates where idUser="),
      QStringLiteral("delete from Threads where idUser="),
      QStringLiteral("update ToDos set idEditor=1 where idEditor="),
      QStringLiteral("delete from ToDoUserData where idUser="),
      QStringLiteral("update ToDoLists set idEditor=1 where idEditor="),
      QStringLiteral("delete from ToDoListUserData where idUser="),
      QStringLiteral("delete from Users where idUser="),
      QStringLiteral("delete from ViewParams where idUser="),
  };
  return script;
}

const QStringList& ClearAccessScript() {
  static const QStringList script = [] {
    QStringList s;
    // Eleven tables with two columns each give 22 statements. For bit 4 a mask of 6 becomes 2, and
    // a mask of 3 does not match the where clause. The test for -1 is needed because -1 has every
    // bit set: without it, an item open to everybody would be turned into -5 and lose that
    // meaning.
    for (const char* table : {"Contacts", "Groups", "Notes", "NoteTabs", "NoteTrees", "Tasks", "ToDos", "ToDoLists",
                                "Calendars", "PassEntries", "PassGroups"})
      for (const char* column : {"ReadAccess", "WriteAccess"})
        // Clears the bit where it is set and touches no other row. (An exclusive or would also
        // set it where it was clear, opening those items to whoever gets the bit next.)
        s << QStringLiteral("update %1 set %2=BIN_AND(%2,BIN_NOT(%d)) where %2<>-1 and BIN_AND(%2,%d)<>0")
                 .arg(QLatin1String(table), QLatin1String(column));
    return s;
  }();
  return script;
}

// Works on the text alone and needs no database. PUBLIC must match as a whole, so PUBLICIST is
// allowed, while the three engine prefixes rule out whatever follows them. Blanks around the name
// and its case do not matter: " rdb$admin " is reserved. An empty name is not.
bool IsReservedUserName(const QString& Name) {
  const QString name = Name.trimmed().toUpper();
  return name == QLatin1String("PUBLIC") || name.startsWith(QLatin1String("RDB$")) ||
         name.startsWith(QLatin1String("MON$")) || name.startsWith(QLatin1String("SEC$"));
}

// The text check comes first and saves the query for names that are reserved in every database.
bool IsReservedUserName(TDB& DB, const QString& Name) {
  if (IsReservedUserName(Name)) return true;
  // The name goes in as a parameter, so quotes in it need no escaping. Both sides are trimmed and
  // in upper case: a role stored as Sales also rules out the user name sales.
  TSQLRef q = DB.PrepareReadSQL(
      QStringLiteral("select count(*) from rdb$roles where upper(trim(rdb$role_name))=:P0 /*$NoCr*/"));
  q->Params(0).SetString(Name.trimmed().toUpper());
  q->ExecQuery();
  const bool role = !q->Eof() && q->Field(0).AsInteger() > 0;
  q->Close();
  return role;
}

// A reserved name makes the call return without an error and before a transaction is started, so a
// caller that must report this has to ask IsReservedUserName itself. With InTransaction true the
// caller owns write transaction 1, and the grants take effect only when he commits it.
void TDatabase::Grant(const QString& UserName, bool EditCategory, bool EditContField, bool EditNoteIcon,
                      bool InTransaction) {
  // Such a name is no user: a grant to it would reach every login, or the logins of a role.
  if (IsReservedUserName(*this, UserName)) return;
  if (!InTransaction) StartTransaction(1);
  const QString user = QuotedUser(UserName);
  for (const QString& line : GrantScript()) {
    // An object missing in an older schema must not keep the user from all the others; the
    // engine undoes only the failed statement.
    try {
      ExecWriteSQL(1, QStringLiteral("GRANT ") + line + QStringLiteral(" TO ") + user, true);
    } catch (const EDatabaseError&) {
    }
  }
  // The order must match kEditObjects, as the loop pairs the two by index: flag 0 goes with
  // CATEGORIES, 1 with CONTACTFIELDS, 2 with NOTEICONS.
  const bool edit[] = {EditCategory, EditContField, EditNoteIcon};
  // A flag that is off grants nothing, but it does not take back a right given earlier; that needs
  // Revoke first. Unlike in the loop above, an error here reaches the caller.
  for (int i = 0; i < 3; ++i)
    if (edit[i])
      ExecWriteSQL(1, QStringLiteral("GRANT ALL ON %1 TO %2").arg(QLatin1String(kEditObjects[i]), user), true);
  if (!InTransaction) CommitTransaction(1);
}

// Runs in write transaction 1 but neither starts nor commits it, which is left to the caller.
// Errors are not caught: the first failing statement ends the method and the later ones do not
// run.
void TDatabase::Revoke(const QString& UserName) {
  const QString user = QuotedUser(UserName);
  for (const QString& line : GrantScript())
    ExecWriteSQL(1, QStringLiteral("REVOKE ") + line + QStringLiteral(" FROM ") + user, true);
  // DBPARAMS too: users of older databases were granted all rights on it.
  for (const char* object : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS", "DBPARAMS"})
    ExecWriteSQL(1, QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(QLatin1String(object), user), true);
}

void DeleteUserRows(TDB& DB, int32_t idUser, int64_t UserMask) {
  const QString id = QString::number(idUser);
  // Each line ends in "=", so the number completes the statement.
  for (const QString& line : DelUserScript()) DB.ExecWriteSQL(1, line + id, true);
  // A mask of 0 holds no bit to clear: BIN_AND with 0 is 0 in every row, so the 22 updates would
  // match nothing.
  if (UserMask != 0) {
    const QString mask = QString::number(UserMask);
    // The copy is needed because replace changes the string in place, and the script is shared by
    // all calls. Both "%d" places in a line get the same mask.
    for (const QString& line : ClearAccessScript())
      DB.ExecWriteSQL(1, QString(line).replace(QLatin1String("%d"), mask), true);
  }
}

// idUser and UserMask must belong to the same user, since the first selects the rows to remove and
// the second the bit to clear in everybody's items.
void TDatabase::DeleteUser(int32_t idUser, int64_t UserMask) {
  // Checked before the first statement, so that a caller without a transaction changes nothing.
  // With one, the caller can roll back the whole series if a statement in the middle fails.
  if (!InTransaction(1)) throw EQIROError(QStringLiteral("DeleteUser needs an active write transaction"));
  DeleteUserRows(*this, idUser, UserMask);
}
