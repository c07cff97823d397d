#include "support/ChildRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void Mode(const QString& Path, mode_t M) { chmod(QFile::encodeName(Path).constData(), M); }

// The folder with the engine's messages and character sets: the tests' own root, else the
// installed engine's.
QString EngineFiles() {
  const QString own = qEnvironmentVariable("FIREBIRD");
  if (!own.isEmpty() && QFile::exists(own + QStringLiteral("/firebird.msg"))) return own;
  QDirIterator it(QStringLiteral("/usr/lib"), {QStringLiteral("firebird.msg")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (f.contains(QLatin1String("/firebird/3.0/"))) return QFileInfo(f).absolutePath();
  }
  return QString();
}

}  // namespace

bool CanRunAsNobody() { return geteuid() == 0 && QFile::exists(QStringLiteral("/usr/bin/setpriv")); }

TChildResult RunChildWithoutSecurityDatabase(const QString& Name, bool AsNobody, const QStringList& Env) {
  TChildResult result;
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qiro-child-XXXXXX"));
  if (!dir.isValid()) {
    result.Output = QStringLiteral("no temporary folder");
    return result;
  }
  Mode(dir.path(), 0755);
  const QString engine = EngineFiles();
  const QString root = dir.filePath(QStringLiteral("root"));
  QDir().mkpath(root);
  Mode(root, 0755);
  QFile::link(QFileInfo(engine + QStringLiteral("/firebird.msg")).canonicalFilePath(), root + QStringLiteral("/firebird.msg"));
  QFile::link(QFileInfo(engine + QStringLiteral("/intl")).canonicalFilePath(), root + QStringLiteral("/intl"));
  QFile plugins(root + QStringLiteral("/plugins.conf"));
  plugins.open(QIODevice::WriteOnly);
  plugins.close();
  // As root nothing is unreadable: the security database is a file that is not there. An
  // ordinary user meets a real one he may not read.
  QString security = root + QStringLiteral("/missing/security3.fdb");
  if (AsNobody) {
    security = root + QStringLiteral("/security3.fdb");
    const QString own = qEnvironmentVariable("FIREBIRD") + QStringLiteral("/security3.fdb");
    if (!QFile::copy(own, security)) {
      QFile f(security);
      f.open(QIODevice::WriteOnly);
      f.write(QByteArray(4096, '\0'));
    }
    Mode(security, 0600);
  }
  QFile conf(root + QStringLiteral("/firebird.conf"));
  conf.open(QIODevice::WriteOnly);
  conf.write(QStringLiteral("SecurityDatabase = %1\nAuthServer = Srp\nUserManager = Srp\n").arg(security).toUtf8());
  conf.close();
  const QString lock = dir.filePath(QStringLiteral("lock"));
  const QString home = dir.filePath(QStringLiteral("home"));
  const QString tmp = dir.filePath(QStringLiteral("tmp"));
  for (const QString& d : {lock, home, tmp}) {
    QDir().mkpath(d);
    if (AsNobody) chown(QFile::encodeName(d).constData(), 65534, 65534);
  }

  // The child runs a copy of this binary (with the language files beside it) inside the
  // folder: the build tree may lie where other users cannot enter.
  const QString exe = dir.filePath(QStringLiteral("bin/test_child"));
  QDir().mkpath(dir.filePath(QStringLiteral("bin/Languages")));
  Mode(dir.filePath(QStringLiteral("bin")), 0755);
  Mode(dir.filePath(QStringLiteral("bin/Languages")), 0755);
  const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  QFile::copy(self, exe);
  Mode(exe, 0755);
  for (const QFileInfo& lng : QDir(QFileInfo(self).absolutePath() + QStringLiteral("/Languages"))
                                  .entryInfoList({QStringLiteral("*.lng")}, QDir::Files)) {
    const QString to = dir.filePath(QStringLiteral("bin/Languages/") + lng.fileName());
    QFile::copy(lng.absoluteFilePath(), to);
    Mode(to, 0644);
  }

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("FIREBIRD"), root);
  env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("TMPDIR"), tmp);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp);
  // The child needs no server; another process of its user could read a password from its
  // environment.
  for (const char* v : {"ISC_USER", "ISC_PASSWORD", "LSAN_OPTIONS", "QIRO_TEST_SERVER", "QIRO_TEST_SERVER_PASSWORD",
                        "QIRO_TEST_SERVER_PASSWORD_FILE"})
    env.remove(QLatin1String(v));
  // The child's leaks are not what it is run for, and it may not read the suppressions.
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:intercept_tls_get_addr=0"));
  for (const QString& e : Env) env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setWorkingDirectory(tmp);
  const QStringList args{QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + Name};
  if (AsNobody)
    child.start(QStringLiteral("/usr/bin/setpriv"),
                QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral("--"), exe} +
                    args);
  else
    child.start(exe, args);
  if (!child.waitForFinished(300000)) {
    child.kill();
    child.waitForFinished();
  }
  result.Output = QString::fromLocal8Bit(child.readAll());
  result.Passed = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                  result.Output.contains(QLatin1String("[  PASSED  ] 1 test"));
  return result;
}
