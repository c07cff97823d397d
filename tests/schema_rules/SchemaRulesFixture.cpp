#include "SchemaRulesFixture.h"

#include "database/Users.h"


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
  GrantUser(name);
  a.CommitTransaction(1);
}

void TSchemaRulesTest::GrantUser(const QString& name) {
  // The rights the program grants an ordinary user who may edit categories, field definitions
  // and note icons.
  TDB& a = Admin();
  const bool own = !a.InTransaction(1);
  if (own) a.StartTransaction(1);
  const QString by = FGrantor.isEmpty() ? QString() : QStringLiteral(" granted by ") + FGrantor;
  for (const QString& line : GrantScript())
    a.ExecWriteSQL(1, QStringLiteral("grant %1 to \"%2\"%3").arg(line, name, by), true);
  for (const char* object : {"CATEGORIES", "CONTACTFIELDS", "NOTEICONS"})
    a.ExecWriteSQL(1, QStringLiteral("grant all on %1 to \"%2\"%3").arg(QLatin1String(object), name, by), true);
  if (own) a.CommitTransaction(1);
}

TDB& TSchemaRulesTest::As(const QString& user) {
  for (auto& [name, db] : FOpened)
    if (name == user) return *db;
  FOpened.emplace_back(user, Connect(user));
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
