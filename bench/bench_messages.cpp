// bench-deps: qiro_mail qiro_testsupport
// Messages: parsing 100,000 sources, storing them with their three zlib blobs and address rows
// in one transaction, loading all rows (no blobs), loading by ids in batches, and reading
// header lines back from their blobs.
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "database/Data.h"
#include "database/UserRights.h"
#include "mail/messages/MessageList.h"
#include "support/TestSupport.h"

namespace {
using Clock = std::chrono::steady_clock;
double Secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Builds message i with CRLF line ends, the blank line after Content-Type closing the header.
// Sender name and address come from i % 977, so messages 0 and 977 share a sender and the address
// rows repeat. The subject carries an encoded word, so reading it involves decoding as well as
// splitting lines.
QByteArray Source(int i) {
  QByteArray s;
  s += "Received: from relay.example.net by mx.example.com; Tue, 2 Jan 2024 10:00:05 +0000\r\n";
  // Padding keeps the seconds at two digits: i = 65 gives 5, written as "05".
  s += "Date: Tue, 2 Jan 2024 09:59:" + QByteArray::number(i % 60).rightJustified(2, '0') + " +0000\r\n";
  s += "From: \"Sender " + QByteArray::number(i % 977) + "\" <sender" + QByteArray::number(i % 977) + "@example.com>\r\n";
  s += "To: Bob <bob@example.com>, carl@example.com\r\n";
  s += "Subject: =?UTF-8?B?R3LDvMOfZQ==?= number " + QByteArray::number(i) + "\r\n";
  s += "Message-ID: <m" + QByteArray::number(i) + "@example.com>\r\n";
  s += "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  for (int l = 0; l < 12; ++l) s += "A line of body text that is about sixty characters long....\r\n";
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  // The first argument replaces the default number of messages.
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir dir;
  const QString file = CopyTemplateDatabase(dir.filePath(QStringLiteral("bench.qiro")));
  auto db = OpenTestDB(file);
  db->Rights() = TUserRights{-1, -1, true, false, false, false};
  // The value is 134217729 (134217728 with the lowest bit set). The folder row below and the
  // messages' idFolder must carry this same number, just as both refer to account 4711.
  const int32_t folder = (8 << 24) | 1;
  db->ExecWriteSQL(1, QStringLiteral("insert into MailAccountView (idAccount,LastChanged,Name) values(4711,current_timestamp,'A')"), false);
  db->ExecWriteSQL(1, QStringLiteral("insert into MailFolderView (idFolder,idParent,idAccount,LastChanged,Name) values(%1,0,4711,current_timestamp,'F')").arg(folder), false);

  std::printf("messages: %d\n", n);
  TMessageList list(db.get());
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    TMessage* m = list.AddNew();
    m->SetidFolder(folder);
    m->SetidAccount(4711);
    m->SetSourceText(Source(i));
    // The results are dropped on purpose: calling both getters here puts their cost into the parse
    // figure.
    m->Subject();
    m->From();
  }
  auto t1 = Clock::now();
  std::printf("parse sources + subject/from:   %8.3f s\n", Secs(t0, t1));
  // t1 ends the parse step and starts this one, so the printf between them counts towards the
  // store.
  list.Store(false);
  auto t2 = Clock::now();
  std::printf("store with blobs + addresses:   %8.3f s\n", Secs(t1, t2));

  // The rows are read back through a second connection into a new list, so the objects that were
  // just stored cannot serve the load.
  auto db2 = OpenTestDB(file);
  TMessageList all(db2.get());
  auto t3 = Clock::now();
  all.LoadAll();
  auto t4 = Clock::now();
  std::printf("load all rows (%d):          %8.3f s\n", all.Count(), Secs(t3, t4));

  TMessageList byId(db2.get());
  // The id string is built before t5, which keeps its cost out of the timing of the load by ids.
  const QString ids = all.GetID();
  auto t5 = Clock::now();
  byId.Load(ids);
  auto t6 = Clock::now();
  std::printf("load by ids in batches (%d): %8.3f s\n", byId.Count(), Secs(t5, t6));

  // Caps the header step at 10,000 messages; a run with n = 500 reads 500. The time per message
  // below is divided by this figure, not by n.
  const int lazy = std::min(n, 10000);
  auto t7 = Clock::now();
  int64_t sink = 0;
  for (int i = 0; i < lazy; ++i) sink += all[i]->Headers().Count() + all[i]->FromFull().size();
  auto t8 = Clock::now();
  std::printf("header blobs read on demand:    %8.3f s for %d (%.1f us each)\n", Secs(t7, t8), lazy,
              1e6 * Secs(t7, t8) / lazy);
  auto t9 = Clock::now();
  all.SortByLevel(false);
  all.UpdateFirstChilds();
  all.UpdateLastChilds();
  auto t10 = Clock::now();
  std::printf("sort by level + thread caches:  %8.3f s\n", Secs(t9, t10));
  // Using sink as the exit code keeps the header reads from being dropped as unused, and makes the
  // program return 1 if they yielded nothing.
  return sink == 0 ? 1 : 0;
}
