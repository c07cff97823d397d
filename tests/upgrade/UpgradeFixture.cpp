/*
 * Produces databases of older versions, has TDatabase::Open convert them and checks that the
 * result has the structure of a new one. OldVersion runs revert scripts through Revert and Exec,
 * UpgradeAndCompare opens the file and compares two Structure listings, and UpgradeFrom joins both
 * around a test's own rows. The static helpers take a file name and open and close a connection of
 * their own, so the file is free for copying or for the next open between the calls. Versions
 * already reached are shared by the tests of one run, while message boxes are read from the
 * fixture's own frontend.
 */
#include "upgrade/UpgradeFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "database/Upgrade.h"
#include "database/UpgradeConversions.h"
#include "mail/ModelHooks.h"

// DataPassword is a global, so without the reset a value set by one test would still be there in
// the next.
void TUpgradeTest::SetUp() {
  ::DataPassword.clear();
  BackupFailed = false;
  SetThreadingHeaderParser(ParseThreadingHeaders);
}

// Returns void because ASSERT_TRUE can only leave such a function; OldVersion returns a string and
// has to use EXPECT instead.
void TUpgradeTest::Revert(const QString& file, const char* script) {
  QFile f(QStringLiteral(QIRO_UPGRADE_TEST_DIR "/") + QLatin1String(script));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << script;
  Exec(file, ExpandUpgradeScript(f.readAll()));
}

QString TUpgradeTest::OldVersion(uint16_t version, const QString& name) {
  // Each script takes a database of the version before it back to the version beside it.
  static const std::pair<uint16_t, const char*> reverts[] = {{184, "revert_192_to_184.sql"},
                                                             {182, "revert_184_to_182.sql"},
                                                             {178, "revert_182_to_178.sql"},
                                                             {176, "revert_178_to_176.sql"},
                                                             {160, "revert_176_to_160.sql"},
                                                             {144, "revert_160_to_144.sql"},
                                                             {133, "revert_144_to_133.sql"},
                                                             {128, "revert_133_to_128.sql"},
                                                             {117, "revert_128_to_117.sql"},
                                                             {114, "revert_117_to_114.sql"},
                                                             {101, "revert_114_to_101.sql"},
                                                             {88, "revert_101_to_88.sql"},
                                                             {85, "revert_88_to_85.sql"},
                                                             {80, "revert_85_to_80.sql"},
                                                             {69, "revert_80_to_69.sql"},
                                                             {66, "revert_69_to_66.sql"},
                                                             {64, "revert_66_to_64.sql"},
                                                             {55, "revert_64_to_55.sql"},
                                                             {53, "revert_55_to_53.sql"},
                                                             {50, "revert_53_to_50.sql"},
                                                             {49, "revert_50_to_49.sql"},
                                                             {48, "revert_49_to_48.sql"},
                                                             {39, "revert_48_to_39.sql"},
                                                             {37, "revert_39_to_37.sql"},
                                                             {34, "revert_37_to_34.sql"},
                                                             {32, "revert_34_to_32.sql"}};
  // Every version reached is kept for the rest of the run: the next test that wants it, or an
  // older one, starts from that copy instead of reverting from a new database again.
  static QTemporaryDir cache(QDir::tempPath() + QStringLiteral("/qiro-old-versions-XXXXXX"));
  // Maps a version to its kept copy. The copies are taken before a test adds its own rows, and
  // tests work on a copy of the copy, so what they change does not reach later tests.
  static std::map<uint16_t, QString> reached;
  const QString file = TempPath(name);
  uint16_t from = CurrentDBVersion;
  // Takes the lowest kept version that is not below the wanted one, since scripts only lead
  // downwards. With 184, 182 and 176 kept, a request for 178 starts from 182 and runs a single
  // script; a request for 176 runs none.
  if (const auto it = reached.lower_bound(version); it != reached.end()) from = it->first;
  if (from == CurrentDBVersion)
    Template(name);
  else {
    // QFile::copy does not overwrite, so an earlier file of this name has to go first.
    QFile::remove(file);
    EXPECT_TRUE(QFile::copy(reached[from], file));
  }
  // Relies on the table running from new to old without a gap: each script expects exactly the
  // version the line above it leaves. Lines at or above the start are skipped, and the first one
  // below the wanted version ends the loop.
  for (const auto& [to, script] : reverts) {
    if (to >= from) continue;
    if (to < version) break;
    Revert(file, script);
    const QString kept = cache.filePath(QStringLiteral("v%1.qiro").arg(to));
    QFile::remove(kept);
    // A version is entered only when its copy succeeded; a failed copy merely costs later calls
    // the time to revert again.
    if (QFile::copy(file, kept)) reached[to] = kept;
  }
  // Catches a version that no script produces: a request for 183 stops at 184 and fails here.
  EXPECT_EQ(Value(file, "select DBVersion from DBParams"), version);
  return file;
}

void TUpgradeTest::UpgradeAndCompare(const QString& file) {
  const QString fresh = Template(QStringLiteral("fresh.qiro"));
  // Without this difference at the start, the comparison after the open would also pass if the
  // conversion did nothing.
  ASSERT_NE(Structure(file), Structure(fresh));
  TDatabase db;
  ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString())) << Boxes().join('|').toStdString();
  // Closed first, because the checks below read the file through new connections.
  db.Close();
  EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('|').toStdString();
  EXPECT_EQ(Structure(file), Structure(fresh));
  EXPECT_EQ(Value(file, "select DBVersion from DBParams"), CurrentDBVersion);
}

// The setup script runs before prepare, so prepare can build on its rows, as when a message goes
// into a folder the script made. Prepare is for values that are bound as parameters, such as
// compressed headers.
QString TUpgradeTest::UpgradeFrom(uint16_t version, const QString& setup,
                                  const std::function<void(const QString& file)>& prepare) {
  InitItemModel();
  const QString old = OldVersion(version);
  Exec(old, setup);
  if (prepare) prepare(old);
  UpgradeAndCompare(old);
  // The hooks are global and other tests expect a refusal when they are absent. A failed ASSERT in
  // UpgradeAndCompare leaves only that function, so this line still runs.
  SetUpgradeHooks({});
  return old;
}

void TUpgradeTest::Exec(const QString& file, const QString& script) {
  auto db = OpenTestDB(file);
  db->ExecSQLStrings(1, script, false, false);
  db->Close();
}

// The new connection sees only committed data. The result is read as an integer, so texts need a
// connection and ReadFieldAsString.
int64_t TUpgradeTest::Value(const QString& file, const QString& sql) {
  auto db = OpenTestDB(file);
  const int64_t v = db->ReadFieldAsInt64(sql);
  db->Close();
  return v;
}

// Each query is sorted, so equal databases give equal lists, and the coalesce calls matter because
// one NULL would turn the whole line into NULL. Names of implicit domains are left out, as they
// are generated numbers that differ between databases. A plain INTEGER column ID of table T gives
// "TABLE T.ID  8,4,0,0,0". Bodies are compared by a hash of their source, so even a changed space
// counts. Rows, grants and column defaults are not covered.
QStringList TUpgradeTest::Structure(const QString& file) {
  static const char* const queries[] = {
      // Columns in order; a user domain by name, an implicit one by its type.
      "select iif(r.rdb$view_blr is null, 'TABLE ', 'VIEW ') || trim(r.rdb$relation_name) || '.' || "
      "trim(rf.rdb$field_name) || ' ' || iif(rf.rdb$field_source starting with 'RDB$', '', trim(rf.rdb$field_source)) "
      "|| ' ' || f.rdb$field_type || ',' || f.rdb$field_length || ',' || coalesce(f.rdb$field_scale, 0) || ',' || "
      "coalesce(f.rdb$field_sub_type, 0) || ',' || coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0) "
      "from rdb$relations r join rdb$relation_fields rf on rf.rdb$relation_name = r.rdb$relation_name "
      "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source where coalesce(r.rdb$system_flag, 0) = 0 "
      "order by r.rdb$relation_name, rf.rdb$field_position",
      "select 'TRIGGER ' || trim(rdb$trigger_name) || ' ' || coalesce(trim(rdb$relation_name), '') || ' ' || "
      "rdb$trigger_type || ' ' || rdb$trigger_sequence || ' ' || coalesce(rdb$trigger_inactive, 0) "
      "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 order by rdb$trigger_name",
      "select 'PROCEDURE BODY ' || trim(rdb$procedure_name) || ' ' || coalesce(hash(rdb$procedure_source), 0) "
      "from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 order by rdb$procedure_name",
      "select 'VIEW BODY ' || trim(rdb$relation_name) || ' ' || coalesce(hash(rdb$view_source), 0) "
      "from rdb$relations where rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0 order by 1",
      // The bodies of triggers, procedures and views: a step that left one empty or in an older form
      // shows here.
      "select 'TRIGGER BODY ' || trim(rdb$trigger_name) || ' ' || coalesce(hash(rdb$trigger_source), 0) "
      "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 order by rdb$trigger_name",
      "select 'PROCEDURE ' || trim(p.rdb$procedure_name) || ' ' || coalesce(trim(a.rdb$parameter_name), '') || ' ' || "
      "coalesce(a.rdb$parameter_type, -1) from rdb$procedures p left join rdb$procedure_parameters a on "
      "a.rdb$procedure_name = p.rdb$procedure_name where coalesce(p.rdb$system_flag, 0) = 0 "
      "order by p.rdb$procedure_name, a.rdb$parameter_type, a.rdb$parameter_number",
      "select 'EXCEPTION ' || trim(rdb$exception_name) from rdb$exceptions where coalesce(rdb$system_flag, 0) = 0 "
      "order by 1",
      "select 'GENERATOR ' || trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
      "order by 1",
      "select 'INDEX ' || trim(i.rdb$index_name) || ' ' || trim(i.rdb$relation_name) || ' ' || "
      "coalesce(i.rdb$unique_flag, 0) || ' ' || coalesce(i.rdb$index_inactive, 0) || ' ' || trim(s.rdb$field_name) "
      "from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
      "where coalesce(i.rdb$system_flag, 0) = 0 order by i.rdb$index_name, s.rdb$field_position",
  };
  QStringList lines;
  auto db = OpenTestDB(file);
  for (const char* sql : queries) {
    TSQLRef q = db->ExecReadSQL(QLatin1String(sql));
    for (; !q->Eof(); q->Next()) lines << q->Field(0).AsString();
    q->Close();
  }
  db->Close();
  return lines;
}

QStringList TUpgradeTest::Boxes() const {
  QStringList texts;
  // Other recorded frontend calls, such as status displays, are passed over.
  for (const TFrontendCall& c : UI.Calls())
    if (c.Kind == TFrontendCall::MessageBox) texts << c.Text;
  return texts;
}
