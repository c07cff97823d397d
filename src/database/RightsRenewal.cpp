#include "database/RightsRenewal.h"

#include <QRegularExpression>
#include <QStringList>
#include <map>
#include <vector>

#include "database/Database.h"
#include "sql/SqlScripts.h"

namespace {

QString Quoted(const QString& Name) {
  return QLatin1Char('"') + QString(Name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A grantee in a GRANT or REVOKE: PUBLIC as the keyword, any other name as a quoted identifier.
QString Grantee(const QString& Name) { return Name == QLatin1String("PUBLIC") ? Name : Quoted(Name); }

// The engine pads names with blanks; a name may begin with one.
QString Unpadded(QString Name) {
  while (!Name.isEmpty() && Name.back() == QLatin1Char(' ')) Name.chop(1);
  return Name;
}

// Column 0 of every row (names, read as stored: never deciphered).
QStringList Names(TDB& DB, const QString& SQL, const QString& Param = QString()) {
  QStringList result;
  TSQLRef q = DB.PrepareReadSQL(SQL + QStringLiteral(" /*$NoCr*/"));
  if (!Param.isNull()) q->Params(0).SetString(Param);
  q->ExecQuery();
  for (; !q->Eof(); q->Next()) result << Unpadded(q->Field(0).AsString());
  q->Close();
  return result;
}

// One statement, a transaction of its own; false when it failed.
bool TryExec(TDB& DB, const QString& SQL) {
  try {
    DB.ExecWriteSQL(1, SQL, false);
    return true;
  } catch (const EQIROError&) {
    DB.RollbackTransaction(1);
    return false;
  }
}

int Count(TDB& DB, const QString& SQL) { return DB.ReadFieldAsInteger(SQL); }

// The statement that revokes Privileges (letters as the engine lists them) on an object of
// Type from Grantee, as given by Grantor. The engine's administrator and the database's owner
// revoke another login's grant only by naming him, and a revoke of a right that the named
// grantor did not give fails whole: hence one statement for each object and grantor.
QString RevokeStatement(const QString& Grantee, const QString& Object, int Type, const QString& Grantor,
                        const QString& Privileges) {
  QStringList words;
  for (const QChar p : Privileges) {
    switch (p.toLatin1()) {
      case 'S': words << QStringLiteral("SELECT"); break;
      case 'I': words << QStringLiteral("INSERT"); break;
      case 'U': words << QStringLiteral("UPDATE"); break;
      case 'D': words << QStringLiteral("DELETE"); break;
      case 'R': words << QStringLiteral("REFERENCES"); break;
      case 'X': words << QStringLiteral("EXECUTE"); break;
      case 'G': words << QStringLiteral("USAGE"); break;
      default: words << QStringLiteral("ALL");
    }
  }
  words.removeDuplicates();
  const QString what = words.contains(QLatin1String("ALL")) ? QStringLiteral("ALL") : words.join(QLatin1String(", "));
  const QString object = Quoted(Object);
  QString phrase;
  switch (Type) {
    case 5: phrase = what + QStringLiteral(" ON PROCEDURE ") + object; break;
    case 15: phrase = what + QStringLiteral(" ON FUNCTION ") + object; break;
    case 18: phrase = what + QStringLiteral(" ON PACKAGE ") + object; break;
    case 7: phrase = what + QStringLiteral(" ON EXCEPTION ") + object; break;
    case 14: phrase = what + QStringLiteral(" ON GENERATOR ") + object; break;
    case 13: phrase = object; break;  // a role
    default: phrase = what + QStringLiteral(" ON ") + object;
  }
  return QStringLiteral("REVOKE ") + phrase + QStringLiteral(" FROM ") + Grantee + QStringLiteral(" GRANTED BY ") +
         Quoted(Grantor);
}

// Revokes what the user Name holds (those rows of RDB$USER_PRIVILEGES that Where, a condition
// on them or empty for all, picks), grouped by object and grantor, in one transaction: a
// statement that fails (a grantor the current login may not name) is undone alone by the
// engine and skipped.
void RevokeGrants(TDB& DB, const QString& Name, const QString& Where) {
  TSQLRef q = DB.PrepareReadSQL(
      QStringLiteral("select rdb$relation_name, rdb$object_type, rdb$grantor, rdb$privilege from rdb$user_privileges "
                     "where rdb$user=:P0 and rdb$user_type=8%1 order by 1, 2, 3 /*$NoCr*/")
          .arg(Where.isEmpty() ? QString() : QStringLiteral(" and (") + Where + QLatin1Char(')')));
  q->Params(0).SetString(Name);
  q->ExecQuery();
  struct TSet {
    QString Object, Grantor, Privileges;
    int Type;
  };
  std::vector<TSet> sets;
  for (; !q->Eof(); q->Next()) {
    const QString object = Unpadded(q->Field(0).AsString());
    const int type = q->Field(1).AsInteger();
    const QString grantor = Unpadded(q->Field(2).AsString());
    if (sets.empty() || sets.back().Object != object || sets.back().Type != type || sets.back().Grantor != grantor)
      sets.push_back({object, grantor, QString(), type});
    sets.back().Privileges += q->Field(3).AsString().trimmed();
  }
  q->Close();
  if (sets.empty()) return;
  const QString grantee = Grantee(Name);
  const bool own = !DB.InTransaction(1);
  if (own) DB.StartTransaction(1);
  for (const TSet& set : sets) {
    try {
      DB.ExecWriteSQL(1, RevokeStatement(grantee, set.Object, set.Type, set.Grantor, set.Privileges), true);
    } catch (const EQIROError&) {
    }
  }
  if (own) DB.CommitTransaction(1);
}

// The rules' objects are all there in their current form.
bool RulesAreCurrent(TDB& DB, const QStringList& KeepUserTriggers) {
  if (Count(DB, QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name in "
                               "('ADMINCHECK','SETDBVERSIONS')")) != 2)
    return false;
  if (Count(DB, QStringLiteral("select count(*) from rdb$procedure_parameters where rdb$procedure_name='SETDBID' "
                               "and rdb$parameter_type=0")) != 2)
    return false;
  if (Count(DB, QStringLiteral("select count(*) from rdb$procedures where rdb$procedure_name='EDITCHECK' and "
                               "rdb$procedure_source containing 'USERACTIVE'")) != 1)
    return false;
  if (Count(DB, QStringLiteral("select count(*) from rdb$triggers where rdb$trigger_name='USERS_AD0' and "
                               "rdb$trigger_source containing 'GRANTED BY'")) != 1)
    return false;
  return Count(DB, QStringLiteral("select count(*) from rdb$triggers where rdb$trigger_name in ('%1') and "
                                  "rdb$trigger_inactive=0")
                       .arg(KeepUserTriggers.join(QLatin1String("','")))) == KeepUserTriggers.size();
}

// The editor checks of the rows beside the items, the active-user checks of each user's own
// rows, the column-layout rule and the identity guard, in the order they are made (a procedure
// before those that call it): the procedures and FIELDS_BI0 by name, and every trigger of the
// new-database script named ..._EDIT or ..._ACTIVE.
QStringList EditCheckObjects() {
  QStringList objects{QStringLiteral("PROCEDURE ACTIVECHECK"), QStringLiteral("PROCEDURE ITEMEDITCHECK"),
                      QStringLiteral("PROCEDURE SETDBID"), QStringLiteral("TRIGGER FIELDS_BI0")};
  static const QRegularExpression trigger(QStringLiteral("CREATE TRIGGER (\\w+_(?:EDIT|ACTIVE)) "));
  for (const QRegularExpressionMatch& m : trigger.globalMatch(QString::fromLatin1(NewDBScript())))
    objects << QStringLiteral("TRIGGER ") + m.captured(1);
  return objects;
}

// The stored sources of the procedures and active triggers named, blanks simplified: the
// engine keeps the text after the parameters, the tail of the statement that made the object.
std::map<QString, QString> StoredSources(TDB& DB, const QStringList& Objects) {
  std::map<QString, QString> result;
  for (const bool procedures : {true, false}) {
    TSQLRef q = DB.ExecReadSQL(
        procedures ? QStringLiteral("select trim(rdb$procedure_name), rdb$procedure_source from rdb$procedures /*$NoCr*/")
                   : QStringLiteral("select trim(rdb$trigger_name), rdb$trigger_source from rdb$triggers where "
                                    "rdb$trigger_inactive=0 and rdb$system_flag=0 /*$NoCr*/"));
    const QString kind = procedures ? QStringLiteral("PROCEDURE ") : QStringLiteral("TRIGGER ");
    for (; !q->Eof(); q->Next()) {
      const QString name = q->Field(0).AsString();
      if (Objects.contains(kind + name)) result[kind + name] = q->Field(1).AsString().simplified();
    }
    q->Close();
  }
  return result;
}

// The new-database script's grants to the given procedures and triggers.
QStringList GrantsTo(const QStringList& Grantees) {
  QStringList result;
  const QString script = QString::fromLatin1(NewDBScript());
  static const QRegularExpression grant(QStringLiteral("\\bGRANT\\s[^^;]*"));
  for (const QRegularExpressionMatch& m : grant.globalMatch(script)) {
    const QString statement = m.captured(0).trimmed();
    const qsizetype to = statement.indexOf(QLatin1String(" TO"), 0, Qt::CaseInsensitive);
    const QString receivers = statement.mid(to).simplified();
    for (const QString& g : Grantees)
      if (QRegularExpression(QStringLiteral("\\b%1\\b").arg(g)).match(receivers).hasMatch()) {
        result << statement;
        break;
      }
  }
  return result;
}

}  // namespace

void RenewStaleObjects(TDB& DB, const QStringList& Objects, bool NoShowError) {
  QStringList stale;
  QString script = QStringLiteral("SET TERM ^ ;\n");
  const std::map<QString, QString> stored = StoredSources(DB, Objects);
  for (const QString& object : Objects) {
    const QString statement = CurrentStatement(QStringLiteral("CREATE ") + object);
    // Current when the statement ends with the stored source.
    const auto it = stored.find(object);
    if (it != stored.end() && !it->second.isEmpty() && statement.simplified().endsWith(it->second, Qt::CaseInsensitive))
      continue;
    stale << object;
    script += statement + QStringLiteral("^\n");
  }
  if (stale.isEmpty()) return;
  for (const QString& grant : GrantsTo(stale)) script += grant + QStringLiteral("^\n");
  DB.ExecSQLStrings(1, script, false, NoShowError);
}

void RevokeEveryRight(TDB& DB, const QString& Name) { RevokeGrants(DB, Name, QString()); }

void RenewRights(TDatabase& DB) {
  // The triggers that keep rows with their users are those the script grants ADMINCHECK to.
  const QString keepGrant = CurrentStatement(QStringLiteral("GRANT EXECUTE ON PROCEDURE ADMINCHECK TO"));
  QStringList keepUser;
  static const QRegularExpression trigger(QStringLiteral("TRIGGER (\\w+)"));
  for (const QRegularExpressionMatch& m : trigger.globalMatch(keepGrant)) keepUser << m.captured(1);
  if (!RulesAreCurrent(DB, keepUser)) {
    QString script = QStringLiteral("SET TERM ^ ;\n");
    for (const char* head : {"CREATE PROCEDURE ADMINCHECK", "CREATE PROCEDURE EDITCHECK",
                             "CREATE PROCEDURE SETDBVERSIONS", "CREATE PROCEDURE SETDBID", "CREATE TRIGGER USERS_AD0"})
      script += CurrentStatement(QLatin1String(head)) + QStringLiteral("^\n");
    for (const QString& name : keepUser)
      script += CurrentStatement(QStringLiteral("CREATE TRIGGER ") + name) + QStringLiteral("^\n");
    script += QStringLiteral(
        "GRANT SELECT, UPDATE ON DBPARAMS TO PROCEDURE SETDBID, PROCEDURE SETDBVERSIONS^\n"
        "GRANT USAGE ON EXCEPTION NORIGHTS TO PROCEDURE ADMINCHECK, PROCEDURE EDITCHECK^\n"
        "GRANT SELECT ON USERS TO PROCEDURE ADMINCHECK^\n"
        "GRANT SELECT ON USERS TO TRIGGER USERS_AD0^\n"
        "GRANT EXECUTE ON PROCEDURE SETDBVERSIONS TO PUBLIC^\n"
        "GRANT EXECUTE ON PROCEDURE SETDBID TO PUBLIC^\n");
    script += keepGrant + QStringLiteral("^\n");
    for (const QString& name : keepUser)
      script += QStringLiteral("GRANT SELECT ON %1 TO TRIGGER %2^\n").arg(name.chopped(4), name);
    DB.ExecSQLStrings(1, script, false, true);
  }
  // The grants of the script to all logins: every user's open reads USERS and records the
  // program's version through them. One that went (with the delete of a user of that name in
  // an older version) comes back.
  static const char* const publicGrants[][2] = {{"CONNECTIONS", "SELECT ON CONNECTIONS"},
                                                {"USERS", "SELECT ON USERS"},
                                                {"SETDBVERSIONS", "EXECUTE ON PROCEDURE SETDBVERSIONS"},
                                                {"SETDBID", "EXECUTE ON PROCEDURE SETDBID"}};
  const QString publicHolds = QStringLiteral(
      "select count(distinct rdb$relation_name) from rdb$user_privileges where rdb$user='PUBLIC' and "
      "rdb$user_type=8 and rdb$relation_name in ('CONNECTIONS','USERS','SETDBVERSIONS','SETDBID') and "
      "rdb$privilege in ('S','X')");
  if (Count(DB, publicHolds) != 4)
    for (const auto& g : publicGrants)
      if (Count(DB, QStringLiteral("select count(*) from rdb$user_privileges where rdb$user='PUBLIC' and "
                                   "rdb$user_type=8 and rdb$relation_name='%1' and rdb$privilege in ('S','X')")
                        .arg(QLatin1String(g[0]))) == 0)
        TryExec(DB, QStringLiteral("GRANT %1 TO PUBLIC").arg(QLatin1String(g[1])));
  // Databases made before the editor checks of the rows beside the items get them, and every
  // later change of their text reaches the stored databases the same way.
  static const QStringList editChecks = EditCheckObjects();
  RenewStaleObjects(DB, editChecks);
  // Administrators: the engine's, the owner, and the user 1 of this database. Each revoke and
  // grant is a statement of its own: the names are the grantees', and a name is never SQL.
  const QString others = QStringLiteral(
      "p.rdb$user_type=8 and p.rdb$user<>'SYSDBA' and p.rdb$user not in (select rdb$owner_name from "
      "rdb$relations where rdb$relation_name='RDB$DATABASE') and p.rdb$user not in (select trim(Name) from "
      "Users where idUser=1)");
  // Others keep reading DBPARAMS: their write rights go, whoever granted them.
  const QString dbParamsWrites = QStringLiteral("rdb$relation_name='DBPARAMS' and rdb$privilege<>'S'");
  for (const QString& name : Names(DB, QStringLiteral("select distinct p.rdb$user from rdb$user_privileges p where ") +
                                           dbParamsWrites + QStringLiteral(" and ") + others))
    RevokeGrants(DB, name, dbParamsWrites);
  // Logins that are no users (the grantee of all logins aside) lose every grant.
  for (const QString& name :
       Names(DB, QStringLiteral("select distinct p.rdb$user from rdb$user_privileges p where p.rdb$user<>'PUBLIC' "
                                "and p.rdb$user not in (select trim(Name) from Users) and ") +
                     others))
    RevokeEveryRight(DB, name);
}
