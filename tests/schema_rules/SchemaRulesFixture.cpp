#include "SchemaRulesFixture.h"

namespace {
// The rights a restricted user holds: every view and table the item classes use, the
// procedures, and the shared definitions.
const char* const kUserObjects[] = {
    "ACCOUNTS", "ACCOUNTUSERDATAVIEW", "ANCHOREDITVIEW", "ASSIGNEES", "ATTACHMENTEDITVIEW",
    "DBPARAMS", "CALENDAREDITVIEW", "CALENDARUSERDATAVIEW", "CONTACTFIELDS", "CONTACTFIELDUSERDATAVIEW",
    "CONTACTEDITVIEW", "FIELDEDITVIEW", "GROUPEDITVIEW", "GROUPUSERDATAVIEW", "HISTCONTACTVIEW",
    "HISTGROUPVIEW", "HISTNOTEVIEW", "HISTNOTETABVIEW", "HISTPASSENTRYVIEW", "HISTTASKVIEW",
    "HISTTODOVIEW", "INDEXVIEW", "LINKS", "MAILACCOUNTVIEW", "MAILFOLDERVIEW", "MAILIDENTITYVIEW",
    "MAILSMTPSERVERVIEW", "MESSAGESTRANS", "MESSAGEVIEW", "MESSAGEEMAILVIEW", "MAILRULEVIEW",
    "MAILRULECONDITIONVIEW", "MAILRULEACTIONVIEW", "NOTEEDITVIEW", "NOTEUSERDATAVIEW", "NOTETABEDITVIEW",
    "NOTETABUSERDATAVIEW", "NOTETREEEDITVIEW", "NOTETREEUSERDATAVIEW", "PARAMVIEW", "PARAM2VIEW",
    "PARTICIPANTVIEW", "PASSENTRYFIELDS", "PASSENTRYFIELDUSERDATAVIEW", "PASSENTRYEDITVIEW",
    "PASSENTRYUSERDATAVIEW", "PASSGROUPEDITVIEW", "PASSGROUPUSERDATAVIEW", "PGPKEYVIEW",
    "REMINDERACTIVEVIEW", "REMINDEREDITVIEW", "REMINDERUSERDATAVIEW", "REPEATINFO",
    "RECEIVEDMESSAGEVIEW", "SYNCINFOVIEW", "TAGCOLORS", "TASKFIELDS", "TASKFIELDUSERDATAVIEW",
    "TASKEDITVIEW", "TASKUSERDATAVIEW", "TEMPLATEVIEW", "THREADVIEW", "TODOEDITVIEW",
    "TODOUSERDATAVIEW", "TODOLISTEDITVIEW", "TODOLISTUSERDATAVIEW", "TRASHVIEW", "VIEWPARAMVIEW",
    "CATEGORIES", "NOTEICONS"};
const char* const kUserProcedures[] = {
    "EDITCHECK", "GROUPHASPARENT", "NOTEHASPARENT", "TODOHASPARENT", "PASSGROUPHASPARENT",
    "MAILFOLDERHASPARENT", "MESSAGEHASPARENT", "SELECTSUBGROUPS", "SELECTSUBNOTES",
    "SELECTSUBTODOS", "SELECTSUBPASSGROUPS", "CATEGORYITEMCOUNT", "NEXTREMINDER"};
}  // namespace

void TSchemaRulesTest::SetUp() {
  FFile = CopyTemplateDatabase(TempPath("rules.fdb"));
  FAdmin = OpenTestDB(FFile);
}

void TSchemaRulesTest::TearDown() {
  FOpened.clear();
  FAdmin.reset();
}

void TSchemaRulesTest::AddUser(const QString& name, int64_t mask, int64_t readMask, int64_t writeMask,
                               const QString& full) {
  TDB& a = Admin();
  a.StartTransaction(1);
  a.ExecWriteSQL(1,
                 QStringLiteral("insert into Users (Name, UserMask, ReadAccessMask, WriteAccessMask, "
                                "FullAccess, EditCategory, EditContField, EditNoteIcon, UserActive) "
                                "values ('%1', %2, %3, %4, %5, 1, 1, 1, 1)")
                     .arg(name)
                     .arg(mask)
                     .arg(readMask)
                     .arg(writeMask)
                     .arg(full),
                 true);
  for (const char* object : kUserObjects)
    a.ExecWriteSQL(1, QStringLiteral("grant all on %1 to \"%2\"").arg(QLatin1String(object), name), true);
  for (const char* proc : kUserProcedures)
    a.ExecWriteSQL(1, QStringLiteral("grant execute on procedure %1 to \"%2\"").arg(QLatin1String(proc), name),
                   true);
  a.CommitTransaction(1);
}

TDB& TSchemaRulesTest::As(const QString& user) {
  for (auto& [name, db] : FOpened)
    if (name == user) return *db;
  FOpened.emplace_back(user, OpenTestDB(FFile, user));
  return *FOpened.back().second;
}

void TSchemaRulesTest::Exec(TDB& db, const QString& sql) { db.ExecWriteSQL(1, sql, false); }

int64_t TSchemaRulesTest::Value(TDB& db, const QString& sql) { return db.ReadFieldAsInt64(sql); }

QStringList TSchemaRulesTest::Column(TDB& db, const QString& sql) {
  QStringList result;
  TSQLRef q = db.ExecReadSQL(sql);
  while (!q->Eof()) {
    result << (q->Field(0).IsNull() ? QStringLiteral("NULL") : q->Field(0).AsString().trimmed());
    q->Next();
  }
  q->Close();
  return result;
}

QString TSchemaRulesTest::ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EQIROError& e) {
    return e.Message();
  }
  return {};
}
