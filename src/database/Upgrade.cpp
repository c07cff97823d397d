#include "database/Upgrade.h"

#include "database/Database.h"
#include "foundation/QIROUtils.h"

namespace {

// The trigger as the new-database script makes it, as a statement that replaces it.
QString CreateOrAlterTrigger(const QString& name) {
  QString text = NewDBStatement(QStringLiteral("CREATE TRIGGER ") + name);
  if (text.isEmpty()) throw EQIROError(QStringLiteral("The trigger %1 is missing from the new-database script").arg(name));
  return QStringLiteral("CREATE OR ALTER TRIGGER") + text.mid(14);
}

}  // namespace

bool UpgradeDatabase(TDatabase& DB, uint16_t& Version) {
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select DBVersion,DBSubVersion from DBParams"));
    Version = q->Eof() || q->Field(0).IsNull() ? 0 : static_cast<uint16_t>(q->Field(0).AsInteger());
    q->Close();
  }
  // (The conversion renumbers the own row of a SYSDBA login on a database of version 64 or below
  // to user 1 before it judges; it comes with the conversion steps.)
  const bool admin = DB.UserID() == 1;

  if (Version > CurrentDBVersion || (Version < CurrentDBVersion && !admin)) return false;
  if (!admin) return true;

  if (Version < CurrentDBVersion) {
    // The conversion of older formats is not part of this program yet; nothing is changed.
    DBMessage(SafeFormat(QStringLiteral("The database has the older format %d.%d. This version of the program "
                                        "cannot convert it to its own format and does not open it."),
                         {Version >> 4, Version & 15}));
    return false;
  }

  // The administrator's closing steps: the to-do triggers in their current form.
  DB.ExecSQLStrings(1,
                    QStringLiteral("SET TERM ^ ;\n") + CreateOrAlterTrigger(QStringLiteral("TODOS_AI0")) +
                        QStringLiteral("^\n") + CreateOrAlterTrigger(QStringLiteral("TODOS_AU0")) +
                        QStringLiteral("^\n"),
                    false, false);
  // Named parameters must begin with a capital letter; with a data password the stored names
  // are enciphered and cannot be judged.
  if (DB.Password().isEmpty())
    DB.ExecWriteSQL(1, QStringLiteral("delete from Params2 where ASCII_VAL(Name)<65 or ASCII_VAL(Name)>90"), false);
  return true;
}
