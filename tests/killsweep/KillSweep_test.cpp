// The program killed with SIGKILL at points spread over a run of two databases with every kind,
// then run to its end, leaves both databases as an uninterrupted run does: the same content, no
// duplicate, and a further run changes nothing. The kill points come from the run itself: a
// first set spread evenly over an uninterrupted run's time, then points between those, for the
// kinds no kill has landed in yet. Which kind a kill landed in is read from the pairs stored
// when it died (each kind stores its pairs when it ends, in the order of the run).
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <map>
#include <set>

#include "mail/messages/MessageList.h"
#include "model/core/ItemTypes.h"
#include "sync/SyncFixture.h"

namespace {
// The kinds of the run in their order, with their item kind in the pair table.
const struct {
  TItemType Type;
  const char* Name;
} kRunOrder[] = {
    {itMailAccount, "mail accounts"}, {itMailIdentity, "identities"}, {itSMTPServer, "SMTP servers"},
    {itMailFolder, "mail folders"},   {itMessage, "messages"},        {itContact, "contacts"},
    {itContGroup, "contact groups"},  {itNoteTree, "note trees"},     {itNote, "notes"},
    {itNoteTab, "note tabs"},         {itCalendar, "calendars"},      {itTask, "tasks"},
    {itToDoList, "to-do lists"},      {itToDo, "to-dos"},             {itPassEntry, "password entries"},
    {itPassGroup, "password groups"},
};
// The families every sweep must land in at least once.
const TItemType kMustHit[] = {itMessage, itContact, itNote, itNoteTab, itTask, itToDo, itPassEntry};

// QIRO_KILL_SWEEP_KILLS lowers the first set of kills for a quick look by hand.
const int kMinKills = qEnvironmentVariableIsSet("QIRO_KILL_SWEEP_KILLS") ? qEnvironmentVariableIntValue("QIRO_KILL_SWEEP_KILLS") : 20;
const int kMaxKills = kMinKills + 16;

class KillSweep : public SyncTest {
 protected:
  /// Records of every kind on a side: Contacts contacts and a group, notes with two tabs (one
  /// with an attachment), tasks and a series, to-dos with an attachment, password entries and a
  /// group, a mail account with messages, some with attachments.
  void Fill(int Side, int Contacts, int Others) {
    const QString s = QString::number(Side);
    WithContacts(Side, [&](TContactList& l) {
      for (int i = 0; i < Contacts; ++i) {
        TContact* c = l.AddNew();
        c->SetFieldByID(cfFirstName, QStringLiteral("First%1-%2").arg(s).arg(i));
        c->SetFieldByID(cfLastName, QStringLiteral("Last %1").arg(i % 97));
        c->SetFieldByID(cfCompany, QStringLiteral("Company %1").arg(i % 13));
      }
    });
    WithContacts(Side, [&](TContactList& l) { l.AddNew()->SetFieldByID(cfFirstName, "Group " + s); }, true);
    const int32_t tree = AddTree(Side, "Tree " + s);
    {
      TNoteList l(&DB(Side), false);
      for (int i = 0; i < Others; ++i) {
        TNote* n = l.AddNew();
        n->SetTitle(QStringLiteral("Note %1-%2").arg(s).arg(i));
        n->SetidTree(tree);
        for (const char* name : {"One", "Two"}) {
          TNoteTab* t = n->Tabs().AddNew();
          t->SetName(QString::fromLatin1(name));
          t->SetText(QStringLiteral("text %1 of note %2 ").arg(QString::fromLatin1(name)).arg(i).repeated(20));
        }
      }
      l.Store(false);
      Attach(Side, l[0]->idItem(), "note.txt", QByteArray("note attachment ") + s.toUtf8());
    }
    WithTasks(Side, [&](TTaskList& l) {
      for (int i = 0; i < Others; ++i) {
        TTask* t = l.AddNew();
        t->SetTitle(QStringLiteral("Task %1-%2").arg(s).arg(i));
        t->SetStartTime(FNow + i);
        t->SetEndTime(FNow + i + 1.0 / 24);
      }
    });
    AddSeries(Side, "Series " + s, FNow + 1, 10);
    const int32_t list = AddList(Side, "List " + s);
    WithToDos(Side, [&](TToDoList& l) {
      for (int i = 0; i < Others; ++i) {
        TToDo* t = l.AddNew();
        t->SetTitle(QStringLiteral("To-do %1-%2").arg(s).arg(i));
        t->SetidList(list);
      }
    });
    {
      TToDoList l(&DB(Side));
      l.LoadAll();
      Attach(Side, l[0]->idItem(), "todo.bin", QByteArray(3000, char('a' + Side)));
    }
    {
      TPassEntryList l(&DB(Side));
      for (int i = 0; i < Others; ++i) {
        TPassEntry* e = l.AddNew();
        e->SetFieldByID(pfTitle, QStringLiteral("Entry %1-%2").arg(s).arg(i));
        e->SetFieldByID(pfPassword, QStringLiteral("secret %1").arg(i));
      }
      l.Store(false);
      TPassGroupList g(&DB(Side));
      g.AddNew();
      g.Store(false);
    }
    const int32_t account = AddAccount(Side, "Account" + s, "me" + s + "@example.com");
    const int32_t inbox = DB(Side).ReadFieldAsInteger(
        QStringLiteral("select first 1 idFolder from MailFolders where idAccount=%1 order by idFolder").arg(account));
    TMessageList l(&DB(Side));
    for (int i = 0; i < Others; ++i) {
      TMessage* m = l.AddNew();
      m->SetidFolder(inbox);
      m->SetidAccount(account);
      QByteArray source = QStringLiteral("From: Ann <ann@a.example>\r\nSubject: Message %1-%2\r\nMessage-ID: <%1-%2@a.example>\r\n"
                                         "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n")
                              .arg(s)
                              .arg(i)
                              .toUtf8();
      if (i % 10 == 0)
        source += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                  "Content-Type: text/plain\r\n\r\nbody\r\n--b\r\nContent-Type: application/octet-stream\r\n"
                  "Content-Disposition: attachment; filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                  QByteArray(2000, 'x').toBase64() + "\r\n--b--\r\n";
      else
        source += "\r\nbody of message " + QByteArray::number(i) + "\r\n";
      m->SetSourceText(source);
      m->Store(false, true, true);
    }
  }

  /// Starts the program on the two files; the settings of its own folder ask for a two-way run
  /// of every kind with deletions.
  void Start(QProcess& P) {
    const QString config = TempPath(QStringLiteral("config"));
    const QString folder = config + QStringLiteral("/QIRO Synchronizer");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/QIRO Synchronizer.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Options]\nLanguageFile=English.lng\nDBType1=0\nDBType2=0\nLocDBFile1=%1\n"
                           "LocDBFile2=%2\nAllowDelete=1\nSyncItems=%3\n")
                .arg(FFile[1], FFile[2])
                .arg(siContacts | siNotes | siTasks | siToDos | siMail | siPassEntries)
                .toUtf8());
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    P.setProcessEnvironment(env);
    P.start(ProgramFolder() + QStringLiteral("QIROSync"), {QStringLiteral("/direction:both")});
    ASSERT_TRUE(P.waitForStarted());
  }
  /// A whole run; its time in milliseconds.
  qint64 RunToEnd() {
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    Start(p);
    EXPECT_TRUE(p.waitForFinished(600000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return timer.elapsed();
  }
  /// A run killed with SIGKILL after Delay milliseconds; false when it ended before.
  bool RunKilled(qint64 Delay) {
    QProcess p;
    Start(p);
    if (p.waitForFinished(static_cast<int>(Delay))) return false;
    ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    p.waitForFinished(60000);
    return true;
  }

  void SaveFiles() {
    for (int s : {1, 2}) {
      QFile::remove(FFile[s] + ".start");
      ASSERT_TRUE(QFile::copy(FFile[s], FFile[s] + ".start"));
    }
  }
  void RestoreFiles() {
    for (int s : {1, 2}) {
      QFile::remove(FFile[s]);
      ASSERT_TRUE(QFile::copy(FFile[s] + ".start", FFile[s]));
    }
  }

  /// Every user table of a side, each row without its ids and change times (copies and pairs
  /// made by another run get other ones), sorted; a table whose rows are the run's own (the
  /// log of connections) counts its rows only.
  QStringList Content(int Side, bool WithIds = false) {
    auto db = OpenTestDB(FFile[Side]);
    QStringList tables;
    {
      TSQLRef q = db->ExecReadSQL(QStringLiteral(
          "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0 and RDB$VIEW_BLR is null"));
      while (!q->Eof()) {
        tables << q->Field(0).AsString();
        q->Next();
      }
      q->Close();
    }
    QStringList out;
    for (const QString& table : tables) {
      TSQLRef q = db->ExecReadSQL(QStringLiteral("select * from \"%1\"").arg(table));
      int rows = 0;
      const bool countOnly = table == QLatin1String("CONNECTIONS");
      while (!q->Eof()) {
        ++rows;
        if (!countOnly) {
          QStringList cols{table};
          for (int i = 0; i < q->FieldCount(); ++i) {
            TFbField& f = q->Field(i);
            const QString name = f.Name().toUpper();
            if (!WithIds && (name.startsWith(QLatin1String("ID")) || name == QLatin1String("LASTCHANGED") ||
                             name == QLatin1String("CREATED") || name == QLatin1String("HASH")))
              continue;
            if (f.IsNull())
              cols << QStringLiteral("<null>");
            else if (!WithIds && (f.SQLType() == SQLTypeInteger || f.SQLType() == SQLTypeBigint) &&
                     std::abs(f.AsInt64()) >= (int64_t(1) << 24))
              cols << QStringLiteral("<id>");  // an id in a column of another name (special folders)
            else if (f.SQLType() == SQLTypeBlob)
              cols << QString::fromLatin1(QCryptographicHash::hash(f.AsByteArray(), QCryptographicHash::Md5).toHex());
            else
              cols << f.AsString();
          }
          out << cols.join(u'|');
        }
        q->Next();
      }
      q->Close();
      if (countOnly) out << table + QStringLiteral(" rows: ") + QString::number(rows > 0);
    }
    out.sort();
    return out;
  }
  QStringList Both(bool WithIds = false) { return Content(1, WithIds) + Content(2, WithIds); }

  /// The lines only one of two dumps has (at most 30), for a failure's message.
  static std::string Differences(const QStringList& Got, const QStringList& Wanted) {
    QStringList a = Got, b = Wanted;
    std::string out;
    int shown = 0;
    for (qsizetype i = 0, j = 0; (i < a.size() || j < b.size()) && shown < 30;) {
      if (j >= b.size() || (i < a.size() && a[i] < b[j])) {
        out += "\n  only after the kill: " + a[i++].left(200).toStdString();
        ++shown;
      } else if (i >= a.size() || b[j] < a[i]) {
        out += "\n  only uninterrupted:   " + b[j++].left(200).toStdString();
        ++shown;
      } else {
        ++i, ++j;
      }
    }
    return out;
  }

  /// The pairs stored per kind, the larger count of the two sides.
  std::map<int, int> Pairs() {
    std::map<int, int> out;
    for (int s : {1, 2}) {
      std::map<int, int> side;
      auto db = OpenTestDB(FFile[s]);
      TSQLRef q = db->ExecReadSQL(QStringLiteral("select IDLOCALRECORD from SYNCINFO"));
      while (!q->Eof()) {
        ++side[GetItemType(q->Field(0).AsInt64())];
        q->Next();
      }
      q->Close();
      for (auto [k, n] : side) out[k] = std::max(out[k], n);
    }
    return out;
  }
  /// The first kind of the run whose pairs are not all stored; "end" when all are.
  static QString KindInProgress(std::map<int, int> Now, std::map<int, int> Done) {
    for (const auto& k : kRunOrder)
      if (Now[k.Type] < Done[k.Type]) return QString::fromLatin1(k.Name);
    return QStringLiteral("end");
  }
};
}  // namespace

// Not yet part of the ordinary run. Its first run found a further run re-stamping mail accounts
// and identities (mended on the synchronization branch merged here); after the merge 18 kills all
// ended as the uninterrupted run, but the kinds read from the stored pairs put every kill after
// the messages into "contacts": the pairs do not show the kind in progress well enough yet to
// steer the kills into notes, tasks and to-dos. By hand:
//   test_killsweep --gtest_also_run_disabled_tests [QIRO_KILL_SWEEP_SIZE=0.1 QIRO_KILL_SWEEP_KILLS=2]
TEST_F(KillSweep, DISABLED_KilledRunsEndAsAnUninterruptedRun) {
  // QIRO_KILL_SWEEP_SIZE scales the records (default 1: 2,000 and 1,000 contacts, 40 records of
  // each other kind a side) and the number of kills, for a longer sweep by hand.
  const double scale = qEnvironmentVariableIsSet("QIRO_KILL_SWEEP_SIZE")
                           ? qEnvironmentVariable("QIRO_KILL_SWEEP_SIZE").toDouble()
                           : 1.0;
  Fill(1, int(2000 * scale), int(40 * scale) + 1);
  Fill(2, int(1000 * scale), int(40 * scale) + 1);
  for (auto& db : FDB) db.reset();
  SaveFiles();

  const qint64 runTime = RunToEnd();
  const QStringList wanted = Both();
  {
    // An uninterrupted run followed by another: the second changes nothing.
    const QStringList exact = Both(true);
    RunToEnd();
    const QStringList again = Both(true);
    EXPECT_TRUE(again == exact) << "a second uninterrupted run changed the databases" << Differences(again, exact);
  }
  const std::map<int, int> done = Pairs();
  for (TItemType t : kMustHit) ASSERT_GT(done.at(t), 0) << t;
  std::printf("kill sweep: an uninterrupted run takes %lld ms\n", static_cast<long long>(runTime));

  // The kill points: evenly spread first, then halfway between a kill that landed before a
  // kind not hit yet and the next one after it.
  std::map<qint64, QString> landed;  // delay -> kind in progress
  std::map<QString, int> hits;
  auto killAt = [&](qint64 delay) {
    SCOPED_TRACE(delay);
    RestoreFiles();
    const bool killed = RunKilled(delay);
    const QString kind = killed ? KindInProgress(Pairs(), done) : QStringLiteral("(ended before the kill)");
    landed[delay] = kind;
    ++hits[kind];
    RunToEnd();
    const QStringList got = Both();
    EXPECT_TRUE(got == wanted) << "killed after " << delay << " ms in " << kind.toStdString()
                               << Differences(got, wanted);
    // No change of a further run, ids and times included.
    const QStringList exact = Both(true);
    RunToEnd();
    const QStringList further = Both(true);
    EXPECT_TRUE(further == exact) << "a further run after the kill at " << delay << " ms changed the databases"
                                  << Differences(further, exact);
  };
  for (int i = 1; i <= kMinKills; ++i) killAt(runTime * i / (kMinKills + 1));
  auto missing = [&] {
    std::vector<TItemType> out;
    for (TItemType t : kMustHit) {
      bool hit = false;
      for (const auto& k : kRunOrder)
        if (k.Type == t && hits.count(QString::fromLatin1(k.Name))) hit = true;
      if (!hit) out.push_back(t);
    }
    return out;
  };
  int kills = kMinKills;
  while (!missing().empty() && kills < kMaxKills && !HasFailure()) {
    // The kind wanted lies between the last kill that landed before it and the first after it.
    const TItemType want = missing().front();
    int wantAt = 0;
    for (int i = 0; i < int(std::size(kRunOrder)); ++i)
      if (kRunOrder[i].Type == want) wantAt = i;
    auto order = [&](const QString& kind) {
      for (int i = 0; i < int(std::size(kRunOrder)); ++i)
        if (kind == QLatin1String(kRunOrder[i].Name)) return i;
      return kind == QLatin1String("end") || kind.startsWith(u'(') ? int(std::size(kRunOrder)) : -1;
    };
    qint64 before = 0, after = runTime;
    for (const auto& [delay, kind] : landed) {
      if (order(kind) < wantAt) before = std::max(before, delay);
      if (order(kind) > wantAt) after = std::min(after, delay);
    }
    killAt((before + after) / 2);
    ++kills;
  }

  std::printf("kill sweep: %d kills; kinds hit:", kills);
  for (const auto& [kind, n] : hits) std::printf(" %s %d,", kind.toUtf8().constData(), n);
  std::printf("\n");
  EXPECT_GE(kills, 20) << "fewer kills than a sweep needs (QIRO_KILL_SWEEP_KILLS)";
  for (TItemType t : missing()) ADD_FAILURE() << "no kill landed in kind " << int(t);
}
