// bench-deps: qiro_sync qiro_testsupport
// A two-way mail run over two databases of N messages each in one paired account: 80 % paired
// and unchanged, 10 % paired and changed on one side since the last run (copied over the
// other), 5 % new on each side (copied across), 5 % stored on both sides but not yet paired
// (matched by the equality test). Printed for N = 10,000 and N = 100,000 ("small" as
// argument: only the first). With the test server set (QIRO_TEST_SERVER...), each size runs
// once more with the second database on the server.
#include "mail/config/MailAccounts.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"
#include "SyncBench.h"

namespace {
using SyncBench::Clock;
using SyncBench::Secs;

TDateTime Clk;

QByteArray Source(const QString& Tag, int i) {
  return QStringLiteral("From: Sender %1 <s%1@example.com>\r\nTo: me@example.com\r\nSubject: Message %2%1\r\n"
                        "Message-ID: <%2%1@example.com>\r\nDate: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\n"
                        "Body of message %2%1, a line of text.\r\nAnd a second line.\r\n")
      .arg(i)
      .arg(Tag)
      .toUtf8();
}

int32_t InboxOf(TDB& DB) {
  TMailAccountList l(&DB);
  l.LoadAll();
  for (int i = 0; i < l.Count(); ++i)
    if (l[i]->Name() == QLatin1String("Work")) return l[i]->SpecialFolders(mftInbox);
  return 0;
}

void RunOnce(int N, int ServerSide) {
  QTemporaryDir dir;
  SyncBench::KeepIfAsked(dir);
  const SyncBench::TPlaces places(dir, ServerSide);
  std::unique_ptr<TDB> db[3];
  SyncBench::OpenTwo(places, db);

  const auto s0 = Clock::now();
  Clk = EncodeDateTime(2025, 1, 1, 10, 0);
  {
    TMailAccountList l(db[1].get());
    TMailAccount* a = l.AddNew();
    a->SetName(QStringLiteral("Work"));
    a->CreateDefaultFolders();
    l.Store();
    l.StoreFolders();
  }
  Synchronization(*db[1], *db[2], sdBoth, siMail, true);  // the account and its folders

  const int paired = N * 9 / 10, fresh = N / 20, unpaired = N - paired - fresh;
  std::vector<int64_t> ids[3];
  for (int side : {1, 2}) {
    const int32_t inbox = InboxOf(*db[side]);
    TMessageList l(db[side].get());
    const auto add = [&](const QString& tag, int i) {
      TMessage* m = l.AddNew();
      m->SetidFolder(inbox);
      m->SetSourceText(Source(tag, i));
      return m->idItem();
    };
    for (int i = 0; i < paired; ++i) ids[side].push_back(add(QStringLiteral("P"), i));
    for (int i = 0; i < unpaired; ++i) add(QStringLiteral("U"), i);
    for (int i = 0; i < fresh; ++i) add(side == 1 ? QStringLiteral("A") : QStringLiteral("B"), i);
    l.Store(false);
  }
  Clk = EncodeDateTime(2025, 1, 2, 10, 0);
  SyncBench::PairFirst(db, skMessages, ids, paired);
  // 5 % of each side changed since: the first's from the front, the second's from the end.
  Clk = EncodeDateTime(2025, 1, 3, 10, 0);
  for (int side : {1, 2}) {
    db[side]->StartTransaction(1);
    TSQLRef q = db[side]->PrepareWriteSQL(1, QStringLiteral("update MessageView set Flagged=1,LastChanged=:P0 where idMessage=:P1"));
    for (int i = 0; i < N / 20; ++i) {
      q->Params(0).SetDateTime(Clk);
      q->Params(1).SetInt64(SyncBench::ChangedId(ids, side, paired, i));
      q->ExecQuery();
    }
    db[side]->CommitTransaction(1);
  }
  const auto s1 = Clock::now();

  std::printf("N=%6d%s  setup %7.2f s\n", N, places.Label(), Secs(s0, s1));
  SyncBench::RunAgainstFloor(places, db, siMail, Clk, 4, {{"Messages", "idMessage"}, {"MailFolders", "idFolder"}}, N,
                             "message");
}
}  // namespace

int main(int argc, char** argv) { return SyncBench::MainWithServer(argc, argv, Clk, RunOnce, 100000); }
