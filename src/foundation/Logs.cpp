#include "foundation/Logs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

namespace {

constexpr int KeepOldLogs = 2;
constexpr int TrailSize = 10;

// "hh:nn:ss.zzz" of the current time.
QByteArray TimeStamp() {
  int y, m, d, h, n, s, z;
  DecodeDateTime(Now(), y, m, d, h, n, s, z);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, n, s, z);
  return QByteArray(buf);
}

// The system's date-time text: the short date, then the long time unless it is midnight.
QString DateTimeToStr(TDateTime v) {
  if (DateTimeToMSecs(v) % 86400000LL == 0) return FormatDateTime(FormatSettings.ShortDateFormat, v);
  return FormatDateTime(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat, v);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int LockFile(int fd, int operation) {
  int r;
  do r = ::flock(fd, operation);
  while (r < 0 && errno == EINTR);
  return r;
}

// ---- Choosing log names across threads and processes ---------------------------------------
//
// Threads of this process queue on a mutex; other processes on an exclusive lock of one file
// per user. The file is opened on first use and kept open for the life of the process. Names
// are claimed by exclusive creation besides, so even without the lock file (an unwritable
// temporary folder) no two writers share a file.

std::mutex g_nameMutex;
int g_nameLockFd = -2;  // -2: not opened yet, -1: unavailable

// The lock file lies in a folder of the user's own (the session's runtime folder, else the logs
// folder): in the shared temporary folder another user could take its name first and hold the
// lock, stalling every log of this one. A file of another owner is not used.
int NameLockFd() {
  if (g_nameLockFd != -2) return g_nameLockFd;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  const bool hasRuntime = !runtime.isEmpty() && QFileInfo(runtime).isDir();
  if (!hasRuntime && LogsFolder.isEmpty()) return g_nameLockFd = -1;  // settings not read yet
  const QString name = QStringLiteral("QIROFileNameLockMutex-") + QString::number(::getuid());
  // Hidden in the logs folder, where it is no log.
  const QString path = hasRuntime ? runtime + u'/' + name : PrivateLogsFolder() + u'.' + name;
  g_nameLockFd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st {};
  if (g_nameLockFd >= 0 && (::fstat(g_nameLockFd, &st) != 0 || st.st_uid != ::getuid())) {
    ::close(g_nameLockFd);
    g_nameLockFd = -1;
  }
  if (g_nameLockFd < 0) g_nameLockFd = -1;
  return g_nameLockFd;
}

class TNameLock {
 public:
  TNameLock() : FGuard(g_nameMutex), FFd(NameLockFd()) {
    if (FFd >= 0 && LockFile(FFd, LOCK_EX) < 0) FFd = -1;
  }
  ~TNameLock() {
    if (FFd >= 0) LockFile(FFd, LOCK_UN);
  }

 private:
  std::lock_guard<std::mutex> FGuard;
  int FFd;
};

// True when a writer holds the file open (an open log keeps a shared lock on it). Unlike
// Windows, this system lets a file that is being written be deleted, and its lines would then
// go nowhere; so a log in use by another writer is never taken for an old one.
bool InUse(const QString& fileName) {
  int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  bool busy = LockFile(fd, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

// Keeps the two newest older logs of a name (open logs of other writers are kept besides).
// Log names carry their creation time, so name order is age order.
void DeleteOldLogsOf(const QString& name) {
  PrivateLogsFolder();
  QStringList files;
  FindFiles(LogsFolder, name + QStringLiteral("_*.*"), files);
  std::sort(files.begin(), files.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  for (qsizetype i = 0; i + KeepOldLogs < files.size(); ++i)
    if (!InUse(files[i])) QFile::remove(files[i]);
}

}  // namespace

QString PrivateLogsFolder() {
  QDir().mkpath(LogsFolder);
  QByteArray path = QFile::encodeName(LogsFolder);
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  struct stat st {};
  // Only a real folder of this user is narrowed; a link or another's folder is left alone.
  if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
      (st.st_mode & 0777) != 0700)
    ::chmod(path.constData(), 0700);
  return LogsFolder;
}

bool WritePrivateFile(const QString& FileName, const QByteArray& Data) {
  const int fd = ::open(QFile::encodeName(FileName).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  // An older file of that name keeps its mode through O_TRUNC: narrow it too.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, Data.constData(), static_cast<size_t>(Data.size()));
  ok = ::close(fd) == 0 && ok;
  return ok;
}

uint32_t LogThreadID() {
  const pid_t tid = ::gettid();
  // The process's first thread carries the process id.
  return tid == ::getpid() ? 0u : static_cast<uint32_t>(tid);
}

// ---- TLog --------------------------------------------------------------------------------

TLog::TLog(const QString& Name) {
  {
    TNameLock lock;
    DeleteOldLogsOf(Name);
    int y, m, d, h, n, s, z;
    DecodeDateTime(Now(), y, m, d, h, n, s, z);
    const QString base = LogsFolder + Name + QString::asprintf("_%04d_%02d_%02d_%02d_%02d_%02d", y, m, d, h, n, s);
    // The first free of "name.log", "name-1.log", ...; a name whose archive exists is taken
    // too, or closing this log would overwrite that archive.
    for (int k = 0; FFile < 0; ++k) {
      const QString stem = k == 0 ? base : base + u'-' + QString::number(k);
      if (QFileInfo::exists(stem + QStringLiteral(".zip"))) continue;
      const QString candidate = stem + QStringLiteral(".log");
      FFile = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (FFile >= 0) {
        FFileName = candidate;
        LockFile(FFile, LOCK_SH);  // marks the log as in use; readers are not kept out
      } else if (errno != EEXIST || k >= 100000) {
        throw EQIROError(QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(QDir::toNativeSeparators(candidate), QString::fromLocal8Bit(std::strerror(errno))));
      }
    }
  }
  const QByteArray header =
      (ProductName + u' ' + ProgramVersion + QStringLiteral("  ") + DateTimeToStr(ExeFileDate)).toUtf8() + "\r\n";
  WriteAll(FFile, header.constData(), static_cast<size_t>(header.size()));
}

TLog::~TLog() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFile >= 0) {
    ::close(FFile);
    FFile = -1;
    ZipFile(FFileName);
  }
}

void TLog::Add(const QString& Str) { Add(LogThreadID(), Str); }

void TLog::Add(uint32_t ID, const QString& Str) { Add(ID, Str.toUtf8()); }

void TLog::Add(uint32_t ID, const QByteArray& Str) {
  QByteArray line = TimeStamp();
  line += "  ";
  if (ID != 0) line += QByteArray::number(ID) + "  ";
  line += Str;
  line += "\r\n";
  std::lock_guard<std::mutex> lock(FLock);
  if (FFile >= 0) WriteAll(FFile, line.constData(), static_cast<size_t>(line.size()));
}

std::function<void(const QString&)> TLog::Handler() {
  return [this](const QString& text) { Add(text); };
}

// ---- The active-control trail ------------------------------------------------------------

namespace {
// The trail is read by exception reports on whatever thread raised, while the sampler writes
// it on the main thread: every access goes through this mutex.
std::mutex g_trailMutex;
QStringList g_trail;  // newest first
bool g_trailCreated = false;
std::function<QString()> g_controlSource;
QPointer<QTimer> g_sampler;
}  // namespace

void SetActiveControlSource(std::function<QString()> source) {
  std::lock_guard<std::mutex> lock(g_trailMutex);
  g_controlSource = std::move(source);
}

QString GetActiveControlStr() {
  std::function<QString()> source;
  {
    std::lock_guard<std::mutex> lock(g_trailMutex);
    source = g_controlSource;
  }
  return source ? source() : QString();
}

void LogActiveControl() {
  const QString path = GetActiveControlStr();
  if (path.isEmpty()) return;
  std::lock_guard<std::mutex> lock(g_trailMutex);
  g_trailCreated = true;
  if (!g_trail.isEmpty()) {
    const QString& newest = g_trail.first();
    const qsizetype gap = newest.indexOf(QStringLiteral("  "));
    if (gap >= 0 && QStringView(newest).mid(gap + 2) == path) return;
  }
  g_trail.prepend(QString::fromLatin1(TimeStamp()) + QStringLiteral("  ") + path);
  while (g_trail.size() > TrailSize) g_trail.removeLast();
}

QString GetActiveControlStack() {
  LogActiveControl();
  std::lock_guard<std::mutex> lock(g_trailMutex);
  if (!g_trailCreated) return QString();
  return g_trail.join(QStringLiteral("\r\n")).trimmed();
}

QString GetLogStack() { return QString(); }

void StartTimer() {
  StopTimer();
  QCoreApplication* app = QCoreApplication::instance();
  // The sampler reads the focused control, which only the main thread may touch.
  if (!app || QThread::currentThread() != app->thread()) return;
  auto* timer = new QTimer(app);  // goes with the application object
  QObject::connect(timer, &QTimer::timeout, timer, [] { LogActiveControl(); });
  timer->start(500);
  g_sampler = timer;
}

void StopTimer() {
  if (g_sampler) delete g_sampler.data();
  g_sampler = nullptr;
}

void ClearActiveControlTrail() {
  std::lock_guard<std::mutex> lock(g_trailMutex);
  g_trail.clear();
  g_trailCreated = false;
}
