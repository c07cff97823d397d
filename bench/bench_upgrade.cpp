// bench-deps: qiro_testsupport qiro_mail
// The data conversions of the schema upgrade on a database of 100,000 messages in 20 folders
// (threads of five: a message and four replies that name it by In-Reply-To or References, four
// addresses each): the rebuild of threading and addresses on its two workers, and the message
// dates to UTC. Prints the time and rate of each.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "database/Database.h"
#include "database/UpgradeConversions.h"
#include "mail/ModelHooks.h"
#include "support/TestSupport.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kFolders = 20;

void Fill(TDatabase& db) {
  db.StartTransaction(1);
  db.ExecWriteSQL(1, "insert into MailAccounts (idAccount,Name) values (1,'a')", true);
  TSQLRef f = db.PrepareWriteSQL(1, "insert into MailFolders (idFolder,idParent,idAccount,Name) values(:P0,0,1,:P1)");
  for (int i = 1; i <= kFolders; ++i) {
    f->Params(0).SetInt64(i);
    f->Params(1).SetString(QStringLiteral("Folder %1").arg(i));
    f->ExecQuery();
  }
  TSQLRef m = db.PrepareWriteSQL(
      1, "insert into Messages (idMessage,idFolder,Created,Sent,Received,Headers) values(:P0,:P1,:P2,:P3,:P4,:P5)");
  for (int i = 0; i < kMessages; ++i) {
    const int root = i - i % 5;
    QByteArray h = "Message-ID: <m" + QByteArray::number(i) + "@bench>\r\nFrom: Sender " + QByteArray::number(i % 97) +
                   " <s" + QByteArray::number(i % 97) + "@bench.org>\r\nTo: a@bench.org, b" +
                   QByteArray::number(i % 13) + "@bench.org\r\nCc: c@bench.org\r\n";
    if (i != root) {
      if (i % 2) h += "In-Reply-To: <m" + QByteArray::number(i - 1) + "@bench>\r\n";
      h += "References: <m" + QByteArray::number(root) + "@bench> <m" + QByteArray::number(i - 1) + "@bench>\r\n";
    }
    m->Params(0).SetInt64(i + 1);
    m->Params(1).SetInt64(1 + (i / 5) % kFolders);
    for (int d = 2; d <= 4; ++d) m->Params(d).SetDateTime(TDateTime(45000.0 + i / 1440.0));
    m->Params(5).SetBlob(qCompress(h).mid(4));
    m->ExecQuery();
  }
  db.CommitTransaction(1);
}

}  // namespace

int main() {
  SetThreadingHeaderParser(ParseThreadingHeaders);
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath("bench.qiro"));
  TDatabase db;
  if (!db.Open(file, AdminUserName, LocalAdminPassword, QString())) return 1;
  QElapsedTimer t;
  t.start();
  Fill(db);
  std::printf("fill: %d messages in %.2f s\n", kMessages, t.elapsed() / 1000.0);

  t.restart();
  RebuildMessageThreading(db);
  double s = t.elapsed() / 1000.0;
  std::printf("threading rebuild: %.2f s, %.0f messages/s, %lld address rows\n", s, kMessages / s,
              static_cast<long long>(db.ReadFieldAsInt64("select count(*) from MessageEmails")));

  t.restart();
  db.StartTransaction(1);
  ConvertMessageDatesToUTC(db);
  db.CommitTransaction(1);
  s = t.elapsed() / 1000.0;
  std::printf("message dates to UTC: %.2f s, %.0f messages/s\n", s, kMessages / s);
  db.Close();
  return 0;
}
