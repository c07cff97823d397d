// The keys of the database and a real OpenPGP keyring of GnuPG, with keys made by the test.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <cstdio>
#include <signal.h>
#include <unistd.h>

#include "MailConfigFixture.h"
#include "mail/config/GpgKeyring.h"

namespace {
/// Whether a process runs whose command line names Text (a GnuPG home, say).
bool ProcessMentions(const QString& Text) {
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    if (pid.toInt() <= 0) continue;
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    if (QString::fromLocal8Bit(f.readAll().replace('\0', ' ')).contains(Text)) return true;
  }
  return false;
}

/// Whether such a process still runs after the few seconds a stopped agent may take to end.
bool ProcessStillMentions(const QString& Text) {
  QElapsedTimer clock;
  clock.start();
  while (ProcessMentions(Text)) {
    if (clock.elapsed() > 5000) return true;
    QThread::msleep(50);
  }
  return false;
}
}  // namespace

// Two user ids with the same address give it once; the key id is the keyring's, its secret
// part is there. When the keyring goes, its agent stops and its home is removed.
TEST(GpgKeyring, UserIDsAddressesAndCleanUp) {
  QString home;
  {
    TGpgKeyring ring;
    home = ring.Home();
    const QString fpr = ring.CreateKey(QStringLiteral("Alice <alice@x.example>"));
    ASSERT_EQ(fpr.size(), 40);
    ring.AddUserID(fpr, QStringLiteral("Alice at work <alice@x.example>"));
    ring.AddUserID(fpr, QStringLiteral("Alice B <alice.b@x.example>"));
    ASSERT_EQ(ring.PublicCount(), 1);
    TPGPPublicKey& key = ring.PublicKeys(0);
    EXPECT_EQ(key.UserIDCount(), 3);
    TPGPKeyList list(nullptr);
    list.LoadFromKeyring(ring);
    ASSERT_EQ(list.Count(), 1);
    TPGPKey* k = list[0];
    // GnuPG lists user ids made within the same second in either order.
    QStringList emails = k->Emails();
    emails.sort();
    EXPECT_EQ(emails, (QStringList{QStringLiteral("alice.b@x.example"), QStringLiteral("alice@x.example")}));
    EXPECT_EQ(static_cast<uint64_t>(k->idKey()), qFromLittleEndian<uint64_t>(QByteArray::fromHex(fpr.right(16).toLatin1()).constData()));
    EXPECT_FALSE(k->PublicData().isEmpty());
    EXPECT_NE(static_cast<uint8_t>(k->PublicData()[0]) & 0x80, 0);  // a binary packet, not armour
    EXPECT_FALSE(k->PrivateData().isEmpty());
    EXPECT_TRUE(ProcessMentions(home));  // GnuPG's agent serves the home while the keyring lives
  }
  EXPECT_FALSE(QFileInfo::exists(home));
  EXPECT_FALSE(ProcessMentions(home));
}

// A key without its secret part stores an empty PrivateData blob, not NULL; a list stored into
// a keyring and read back gives the same blobs byte for byte, also after a trip through the
// database.
TEST_P(MailConfig, GpgKeyringRoundTrip) {
  QByteArray bobPublic;
  TPGPKeyList list(FDB);
  {
    TGpgKeyring maker;
    const QString bob = maker.CreateKey(QStringLiteral("Bob <bob@x.example>"));
    maker.CreateKey(QStringLiteral("Carol <carol@x.example>"));
    bobPublic = maker.Export(bob, false);
    TGpgKeyring onlyPublic;
    onlyPublic.Load(bobPublic, QByteArray());
    list.LoadFromKeyring(maker);
    ASSERT_EQ(list.Count(), 2);
    TPGPKeyList pub(FDB);
    pub.LoadFromKeyring(onlyPublic);
    ASSERT_EQ(pub.Count(), 1);
    EXPECT_EQ(pub[0]->PublicData(), bobPublic);
    EXPECT_TRUE(pub[0]->PrivateData().isEmpty());
    // Bob's key, now without its secret part.
    list[0]->UpdateFromPublicKey(onlyPublic.PublicKeys(0));
  }
  ASSERT_EQ(list[0]->PublicData(), bobPublic);
  ASSERT_TRUE(list[0]->PrivateData().isEmpty());
  ASSERT_FALSE(list[1]->PrivateData().isEmpty());
  list.Store(false);
  const int64_t bobID = list[0]->idKey();
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from PGPKeys where idKey=%1 and PrivateData is not null").arg(bobID)), 1);
  if (!Encrypted()) {
    EXPECT_EQ(RawInt(QStringLiteral("select octet_length(PrivateData) from PGPKeys where idKey=%1").arg(bobID)), 0);
  }

  TPGPKeyList stored(Open());
  stored.LoadAll();
  ASSERT_EQ(stored.Count(), 2);
  TGpgKeyring ring;
  stored.StoreToKeyring(ring);
  ASSERT_EQ(ring.PublicCount(), 2);
  TPGPKeyList back(FDB);
  back.LoadFromKeyring(ring);
  ASSERT_EQ(back.Count(), 2);
  for (int i = 0; i < list.Count(); ++i) {
    TPGPKey* b = back.FindKey(list[i]->idKey());
    ASSERT_TRUE(b) << i;
    EXPECT_EQ(b->PublicData(), list[i]->PublicData()) << i;
    EXPECT_EQ(b->PrivateData(), list[i]->PrivateData()) << i;
    EXPECT_EQ(b->Emails(), list[i]->Emails()) << i;
  }
  // Clearing empties the keyring; storing again gives the keys once.
  stored.StoreToKeyring(ring);
  EXPECT_EQ(ring.PublicCount(), 2);
  ring.Clear();
  EXPECT_EQ(ring.PublicCount(), 0);
}

// Data that holds no key is refused.
TEST(GpgKeyring, RefusesNonKeyData) {
  TGpgKeyring ring;
  EXPECT_THROW(ring.Load(QByteArray("not a key"), QByteArray()), EQIROError);
  EXPECT_EQ(ring.PublicCount(), 0);
}

// Run by HomeOfAKilledProcessGoesAtTheNextStart as a child: holds a keyring with a key (and so
// a running agent) until it is killed.
TEST(GpgKeyringChild, HoldsAKeyringUntilKilled) {
  if (qEnvironmentVariableIsEmpty("QIRO_GPG_CHILD")) GTEST_SKIP() << "runs only as a child of another test";
  TGpgKeyring ring;
  ring.CreateKey(QStringLiteral("Held <held@x.example>"));
  std::printf("HOME=%s\n", QFile::encodeName(ring.Home()).constData());
  std::fflush(stdout);
  for (;;) ::pause();
}

// A keyring's home lies in the user's private runtime folder; the home of a process killed
// while its keyring was open, secret keys and agent with it, is gone once the next keyring starts.
TEST(GpgKeyring, HomeOfAKilledProcessGoesAtTheNextStart) {
  QTemporaryDir runtime;  // a runtime folder as a session has it: the user's own, mode 0700
  ASSERT_TRUE(runtime.isValid());
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  struct TRestore {
    QByteArray Value;
    bool Had;
    ~TRestore() { Had ? qputenv("XDG_RUNTIME_DIR", Value) : qunsetenv("XDG_RUNTIME_DIR"); }
  } restore{oldRuntime, hadRuntime};

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QIRO_GPG_CHILD"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--gtest_filter=GpgKeyringChild.HoldsAKeyringUntilKilled")});
  QString home;
  QByteArray out;
  QElapsedTimer clock;
  clock.start();
  while (home.isEmpty() && clock.elapsed() < 60000 && child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(1000);
    out += child.readAllStandardOutput();
    for (const QByteArray& line : out.split('\n'))
      if (line.startsWith("HOME=") && out.contains(line + '\n')) home = QFile::decodeName(line.mid(5));
  }
  ASSERT_FALSE(home.isEmpty()) << out.toStdString() << child.readAllStandardError().toStdString();
  EXPECT_TRUE(home.startsWith(runtime.path() + QLatin1Char('/'))) << home.toStdString();
  EXPECT_TRUE(ProcessMentions(home));  // the child's agent
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  ASSERT_TRUE(QFileInfo::exists(home));  // killed, it removed nothing

  TGpgKeyring next;
  EXPECT_NE(next.Home(), home);
  EXPECT_FALSE(QFileInfo::exists(home));
  EXPECT_FALSE(ProcessStillMentions(home));
  EXPECT_TRUE(QFileInfo::exists(next.Home()));
}
