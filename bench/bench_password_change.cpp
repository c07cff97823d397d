// bench-deps: qiro_testsupport qiro_database
// Changes the data password of a database holding 100,000 rows in the item tables (50,000
// contacts with a text blob, 50,000 notes) and 8,000 rows in each of the unkeyed mail tables
// (received-message records, rule conditions): from none to a password, from that password to
// another, and back to none. Prints the time of each change and of the compaction that ends it.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "database/Database.h"
#include "support/TestSupport.h"

namespace {

constexpr int kContacts = 50000;
constexpr int kNotes = 50000;
constexpr int kMailRows = 8000;

// Writes all rows in one transaction with plain SQL, without the item classes. The statements are
// prepared once and run again with new parameters, so the fill stays short beside the changes
// being measured.
void Fill(TDatabase& db) {
  db.StartTransaction(1);
  // The tree goes in first, since the notes inserted below all name idNoteTree 1.
  db.ExecWriteSQL(1,
                  "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,idEditor,Name) "
                  "values(1,1,-1,-1,1,'Tree')",
                  true);
  TSQLRef c = db.PrepareWriteSQL(
      1,
      "insert into Contacts (idContact,idAccount,ReadAccess,WriteAccess,idCreator,idEditor,Subject,FieldsData,"
      "FieldsData2,Tags) values(:P0,1,-1,-1,1,1,:P1,:P2,:P3,:P4)");
  for (int i = 1; i <= kContacts; ++i) {
    c->Params(0).SetInt64(i);
    c->Params(1).SetString(QStringLiteral("Contact %1").arg(i));
    // Fields are Name=Value pairs separated by a carriage return. Contact 1000 gets street number
    // 23 (1000 % 977) and Town 8 (1000 % 31).
    c->Params(2).SetString(QStringLiteral("Name=Contact %1\rStreet=%2 Main Street\rCity=Town %3").arg(i).arg(i % 977).arg(i % 31));
    // Four repeats give 192 bytes for contact 1 and 208 for contact 50,000.
    c->Params(3).SetBlob(QStringLiteral("Notes of contact %1, long enough to need a blob. ").arg(i).repeated(4).toUtf8());
    c->Params(4).SetString(QStringLiteral("tag%1").arg(i % 7));
    c->ExecQuery();
  }
  TSQLRef n = db.PrepareWriteSQL(
      1,
      "insert into Notes (idNote,ReadAccess,WriteAccess,idCreator,idEditor,idNoteTree,Title,Tags) "
      "values(:P0,-1,-1,1,1,1,:P1,:P2)");
  for (int i = 1; i <= kNotes; ++i) {
    // Note ids run from 1000001 to 1050000, clear of the contact ids 1 to 50000.
    n->Params(0).SetInt64(1000000 + i);
    n->Params(1).SetString(QStringLiteral("Note number %1").arg(i));
    n->Params(2).SetString(QStringLiteral("tag%1").arg(i % 5));
    n->ExecQuery();
  }
  TSQLRef r = db.PrepareWriteSQL(1, "insert into ReceivedMessages (idAccount,idMessage,MsgSize) values(1,:P0,10)");
  TSQLRef k = db.PrepareWriteSQL(
      1, "insert into MailRuleConditions (idRule,idCondition,Field,NCheck,Text) values(:P0,:P1,1,0,:P2)");
  for (int i = 1; i <= kMailRows; ++i) {
    r->Params(0).SetString(QStringLiteral("<message%1@example.org>").arg(i));
    r->ExecQuery();
    // Integer division groups the conditions under rules: i = 1 to 3 go to rule 0, 4 to 7 to rule
    // 1, and 8000 to rule 2000. idCondition is i itself, so no pair of ids repeats.
    k->Params(0).SetInt64(i / 4);
    k->Params(1).SetInt64(i);
    k->Params(2).SetString(QStringLiteral("condition text %1").arg(i));
    k->ExecQuery();
  }
  db.CommitTransaction(1);
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath("bench.qiro"));
  TDatabase db;
  if (!db.Open(file, AdminUserName, LocalAdminPassword, QString())) return 1;
  QElapsedTimer t;
  t.start();
  Fill(db);
  // The total is 116,000 rows, with the two mail tables counted together; the single tree row is
  // left out.
  std::printf("fill: %d rows in %.2f s\n", kContacts + kNotes + 2 * kMailRows, t.elapsed() / 1000.0);

  // Password and Alg describe the state after the step; the state before it is whatever the
  // previous step left.
  struct Step {
    const char* Name;
    QString Password;
    TABSCryptoAlgorithm Alg;
  };
  // The order matters, because all steps run on the same open database and each begins with the
  // password set by the one before.
  for (const Step& s : {Step{"none -> Rijndael_128", "first", craRijndael_128},
                        Step{"Rijndael_128 -> Twofish_256", "second", craTwofish_256},
                        Step{"Twofish_256 -> none", "", craRijndael_128}}) {
    t.restart();
    db.ChangePassword(s.Password, s.Alg);
    const double total = t.elapsed() / 1000.0;
    t.restart();
    // The compaction inside ChangePassword cannot be timed from here, so a second one is run on
    // its own as an estimate. The rate printed below subtracts it: with 5 s in total and 1 s for
    // this call, 116,000 rows in 4 s make 29,000 rows/s.
    db.Compress(0);
    const double compress = t.elapsed() / 1000.0;
    std::printf("%-28s %6.2f s (of which compaction about %.2f s), %.0f rows/s\n", s.Name, total, compress,
                (kContacts + kNotes + 2 * kMailRows) / (total - compress));
  }
  db.Close();
  return 0;
}
