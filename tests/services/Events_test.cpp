// Engine events reach the alerts on the thread that owns the database; the program's own
// database notifications.
#include <QElapsedTimer>
#include <QThread>

#include "services/ServicesFixture.h"

namespace {

// Posts the events from a connection of its own, as another program would.
void Post(const QString& file, const QStringList& names) {
  QString body;
  for (const QString& n : names) body += QStringLiteral("POST_EVENT '%1'; ").arg(n);
  auto db = OpenTestDB(file);
  db->ExecSQLStrings(1, QStringLiteral("SET TERM ^ ;\nEXECUTE BLOCK AS BEGIN %1END^\nSET TERM ; ^\n").arg(body), false,
                     false);
  db->Close();
}

// Runs the thread's event loop until Done or 10 seconds passed.
bool PumpUntil(const std::function<bool()>& Done) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return Done();
}

// Lets reports that are on their way arrive.
void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QStringList g_plain;
void PlainAlert(const QString& name) { g_plain << name; }

}  // namespace

class EventsTest : public TServicesTest {};

// An event posted by another connection calls the alerts that name it, on this thread, once
// per report; an alert of the same procedure is not added twice; Locked holds dispatch back.
TEST_F(EventsTest, AlertsReceiveEventsOnTheOwnerThread) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  QStringList bound;
  QList<Qt::HANDLE> threads;
  int owner = 0;
  g_plain.clear();
  db->AddEventAlert("CATEGORY,TESTEV", &PlainAlert);
  db->AddEventAlert("OTHER", &PlainAlert);  // the same procedure: ignored
  db->AddEventAlert("TESTEV", &owner, [&](const QString& name) {
    bound << name;
    threads << QThread::currentThreadId();
  });
  db->AddEventAlert("NOPE", &owner, [&](const QString&) { ADD_FAILURE() << "second alert of the same owner"; });
  ASSERT_NE(db->Events(), nullptr);
  EXPECT_EQ(db->Events()->Events(), (QStringList{"CATEGORY", "TESTEV"})) << "ignored alerts add no names";
  Settle();
  EXPECT_TRUE(g_plain.isEmpty() && bound.isEmpty()) << "nothing before a post";

  Post(file, {"TESTEV"});
  ASSERT_TRUE(PumpUntil([&] { return !bound.isEmpty() && !g_plain.isEmpty(); }));
  Settle();
  EXPECT_EQ(bound, QStringList{"TESTEV"});
  EXPECT_EQ(g_plain, QStringList{"TESTEV"});
  EXPECT_EQ(threads.value(0), QThread::currentThreadId());

  // Posts while locked are not dispatched, and later reports do not bring them back.
  db->SetLocked(true);
  Post(file, {"TESTEV"});
  Settle();
  Settle();
  EXPECT_EQ(bound.size(), 1);
  db->SetLocked(false);
  Post(file, {"CATEGORY"});
  ASSERT_TRUE(PumpUntil([&] { return g_plain.size() == 2; }));
  Settle();
  EXPECT_EQ(g_plain, (QStringList{"TESTEV", "CATEGORY"}));
  EXPECT_EQ(bound.size(), 1);
  db->RemoveEventAlert(&owner);
  db->Close();
}

// The interest belongs to the attachment: a reconnect registers it again, and a change of the
// password (which locks and unregisters meanwhile) leaves it working.
TEST_F(EventsTest, ReconnectAndPasswordChangeKeepTheEvents) {
  const QString file = Template();
  auto db = OpenDatabase(file);
  QStringList got;
  db->AddEventAlert("TESTEV", &got, [&](const QString& name) { got << name; });
  db->CloseDataBase();
  db->OpenDataBase();
  Post(file, {"TESTEV"});
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));

  ASSERT_TRUE(db->ChangePassword("pw", craRijndael_128));
  EXPECT_FALSE(db->Locked());
  Settle();
  got.clear();
  Post(file, {"TESTEV"});
  ASSERT_TRUE(PumpUntil([&] { return got.size() == 1; }));
  db->Close();
}

// More names than the engine takes in one request, and a poll without an event loop.
TEST_F(EventsTest, ManyNamesAndPolling) {
  const QString file = Template();
  auto db = std::make_unique<TDatabase>();
  ASSERT_TRUE(db->Open(file, AdminUserName, LocalAdminPassword, QString()));
  QStringList names;
  for (int i = 0; i < 20; ++i) names << QStringLiteral("EV%1").arg(i);
  QStringList got;
  db->AddEventAlert(names.join(','), &got, [&](const QString& name) { got << name; });
  Post(file, {"EV3", "EV18"});
  QElapsedTimer t;
  t.start();
  while (got.size() < 2 && t.elapsed() < 10000) {
    db->Events()->DispatchPending();  // what a thread without an event loop does
    QThread::msleep(5);
  }
  got.sort();
  EXPECT_EQ(got, (QStringList{"EV18", "EV3"}));
  db->Close();
}

namespace {
QList<int> g_calls;
void ProcA(TDBEventType t) { g_calls << 100 + t; }
void ProcB(TDBEventType t) { g_calls << 200 + t; }
}  // namespace

// Program notifications: each (type, procedure) pair once, called in registration order.
TEST(DBEvents, RegisterOnceCallInOrder) {
  TDBEvents::RegisterEvent(dbeAfterClose, &ProcB);
  TDBEvents::RegisterEvent(dbeAfterClose, &ProcA);
  TDBEvents::RegisterEvent(dbeAfterClose, &ProcB);
  TDBEvents::RegisterEvent(dbeAfterOpen, &ProcA);
  g_calls.clear();
  TDBEvents::DoEvent(dbeAfterClose);
  EXPECT_EQ(g_calls, (QList<int>{200 + dbeAfterClose, 100 + dbeAfterClose}));
  g_calls.clear();
  TDBEvents::DoEvent(dbeStopThreads);
  EXPECT_TRUE(g_calls.isEmpty());
}
