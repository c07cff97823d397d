/*
 * Turns client-library failures into exceptions and sets up the process before the embedded engine
 * is used. A failed API call leaves its error in a status vector, which becomes an EDatabaseError
 * with text and codes, while errors found without the engine take the same exception type with
 * both codes zero. Lock-folder setup and registration of the shutdown callback each run once per
 * process, and the folder must be settled before the first local attach.
 */
#include "platform/firebird/FbClient.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace fb {

// fb_interpret moves p on to the next part of the vector and returns 0 at the end, so the loop
// needs no index. A vector with two messages gives "first\nsecond".
QString StatusMessage(const ISC_STATUS* status) {
  QString result;
  const ISC_STATUS* p = status;
  char buf[1024];
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!result.isEmpty()) result += QLatin1Char('\n');
    result += QString::fromLocal8Bit(buf);
  }
  return result;
}

void ThrowStatus(const ISC_STATUS* status) {
  const QString message = StatusMessage(status);
  // The first element only tags the kind of entry; the error code itself is the second.
  const long gds = static_cast<long>(status[1]);
  const int sqlCode = static_cast<int>(isc_sqlcode(status));
  throw EDatabaseError(message, gds, sqlCode);
}

void Fail(const QString& message) { throw EDatabaseError(message); }

// Only a colon at index 2 or later makes the name remote: "srv:/db" has it at 3, "c:/db" at 1 and
// "db.fdb" at -1. The slash test comes first so that a local path may contain a colon.
bool IsRemoteName(const QString& name) {
  if (name.startsWith(QLatin1Char('/'))) return false;
  const qsizetype colon = name.indexOf(QLatin1Char(':'));
  return colon > 1;
}

namespace {

// lstat does not follow links, so a symbolic link fails the folder test even when it points to a
// usable folder.
bool UsableFolder(const QString& dir, unsigned uid, bool mustOwn) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(dir);
  if (lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (mustOwn && st.st_uid != uid) return false;
  return access(path.constData(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

QString ChooseLockFolder(const QString& systemLockDir, unsigned uid) {
  struct stat st {};
  const QByteArray sys = QFile::encodeName(systemLockDir);
  if (lstat(sys.constData(), &st) != 0) {
    // The engine creates the folder itself when its parent lets it.
    const QString parent = QFileInfo(systemLockDir).absolutePath();
    if (access(QFile::encodeName(parent).constData(), W_OK | X_OK) == 0) return QString();
  } else if (access(sys.constData(), R_OK | W_OK | X_OK) == 0) {
    return QString();
  }
  // A private folder of this user; one that someone else planted under our name is not used.
  const QString own = QStringLiteral("%1-%2").arg(systemLockDir).arg(uid);
  if (UsableFolder(own, uid, true)) return own;
  // When the name is already taken mkdir fails, and the code goes on to a folder with a random
  // suffix.
  if (mkdir(QFile::encodeName(own).constData(), 0700) == 0 && UsableFolder(own, uid, true)) return own;
  QByteArray templ = QFile::encodeName(own + QStringLiteral("-XXXXXX"));
  if (char* made = mkdtemp(templ.data())) return QFile::decodeName(made);
  return QString();
}

QString PrepareEmbeddedEnvironment() {
  static std::once_flag once;
  static QString folder;
  std::call_once(once, [] {
    const char* set = std::getenv("FIREBIRD_LOCK");
    if (set && *set) {
      folder = QFile::decodeName(set);
      return;
    }
    folder = ChooseLockFolder(QStringLiteral("/tmp/firebird"), static_cast<unsigned>(geteuid()));
    // An already set, non-empty FIREBIRD_LOCK never reaches this point, so the user's own choice
    // wins.
    if (!folder.isEmpty()) setenv("FIREBIRD_LOCK", QFile::encodeName(folder).constData(), 1);
  });
  return folder;
}

namespace {

std::atomic<bool> g_declineSignalShutdown{false};

// Runs on the library's own shutdown thread, never inside the signal handler; a non-zero
// answer to the confirmation call refuses the shutdown.
int ConfirmShutdown(const int Reason, const int, void*) {
  return Reason == fb_shutrsn_signal && g_declineSignalShutdown.load() ? 1 : 0;
}

}  // namespace

void DeclineSignalShutdown(bool Decline) {
  static std::once_flag once;
  std::call_once(once, [] {
    ISC_STATUS_ARRAY status{};
    fb_shutdown_callback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
  });
  g_declineSignalShutdown = Decline;
}

}  // namespace fb
