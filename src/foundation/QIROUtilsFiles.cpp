// Files, folders, ZIP archives, free space and resources.
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>

#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "platform/text/CodePage.h"
#include "platform/ui/Frontend.h"

// Resolves the name to an absolute path first and measures that. A folder counts as no file and
// gives -1, while an existing empty file gives 0, so callers must test for a negative result and
// not for zero.
int64_t GetFileSize(const QString& fileName) {
  QFileInfo fi(QFileInfo(fileName).absoluteFilePath());
  return fi.exists() && !fi.isDir() ? static_cast<int64_t>(fi.size()) : -1;
}

QString GetFolderPath(int csidl) {
  // Takes the environment variable only when it holds an absolute path. An unset, empty or
  // relative value gives the fallback, so the result does not depend on the current folder.
  auto env = [](const char* name, const QString& fallback) {
    QString v = qEnvironmentVariable(name);
    return v.isEmpty() || QDir::isRelativePath(v) ? fallback : v;
  };
  QString path;
  switch (csidl) {
    case CSIDL_APPDATA:
      path = env("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
      break;
    case CSIDL_LOCAL_APPDATA:
      path = env("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
      break;
    case CSIDL_PERSONAL:
      path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      break;
    case CSIDL_DESKTOPDIRECTORY:
      path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
      break;
    case CSIDL_COMMON_APPDATA:
      path = QStringLiteral("/etc/xdg");
      break;
    default:
      return QString();
  }
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  // By now trailing slashes are cut, "/home/u/.config/" becoming "/home/u/.config", but a path
  // that is just "/" keeps its one character.
  return path;
}

// Works on the text alone, without touching the disk: "/data/a.db" gives "/data/", and a bare
// "a.db" gives an empty text, which put before a name still means the current folder.
QString GetBackupFolder(const QString& fileName) {
  qsizetype p = fileName.lastIndexOf(u'/');
  return p < 0 ? QString() : fileName.left(p + 1);
}

void FindFiles(const QString& folder, const QString& mask, QStringList& list) {
  list.clear();
  QDir dir(folder);
  if (!dir.exists()) return;
  // An empty folder stands for the current one, so its names stay bare; a slash put before them
  // would point at the root.
  const QString prefix = folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
  // Hidden files are not listed, because the filter does not ask for them.
  for (const QString& name : dir.entryList({mask}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
    list << prefix + name;
}

void DeleteOldLogs(const QString& mask, int keep) {
  if (keep == 0) keep = 2;
  QDir().mkpath(LogsFolder);
  QStringList files;
  FindFiles(LogsFolder, mask, files);
  // Log names carry their creation time, so name order is age order: the newest stay.
  std::sort(files.begin(), files.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  // With 5 files and keep = 2 the indexes 0, 1 and 2 are removed. With no more files than keep the
  // loop does not run.
  for (qsizetype i = 0; i + keep < files.size(); ++i) QFile::remove(files[i]);
}

bool ZipFile(const QString& fileName) {
  if (fileName.isEmpty()) return false;
  QFileInfo fi(fileName);
  if (!fi.isFile()) return false;
  // Only the last extension is replaced: "a.tar.gz" becomes "a.tar.zip" in the same folder.
  const QString zipName = fi.path() + u'/' + fi.completeBaseName() + QStringLiteral(".zip");
  int err = 0;
  zip_t* archive = zip_open(QFile::encodeName(zipName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!archive) return false;
  // The source merely names the file; its bytes are read in zip_close, so the file must stay in
  // place until then.
  zip_source_t* src = zip_source_file(archive, QFile::encodeName(fi.absoluteFilePath()).constData(), 0, -1);
  zip_int64_t index = -1;
  if (src) {
    index = zip_file_add(archive, fi.fileName().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // A successful add hands the source over to the archive. Only after a failed one does it still
    // belong to this function and need freeing.
    if (index < 0) zip_source_free(src);
  }
  if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) < 0) {
    zip_discard(archive);
    QFile::remove(zipName);
    return false;
  }
  // The file goes only once the archive holding it has been written completely.
  if (zip_close(archive) < 0) {
    // A failed zip_close leaves the handle open, so it has to be released here.
    zip_discard(archive);
    QFile::remove(zipName);
    return false;
  }
  // The archive is as private as the file it holds (the library makes it by the umask).
  QFile::setPermissions(zipName, fi.permissions());
  // The result is that of the deletion: False can also mean that the archive is complete but the
  // original could not be removed.
  return QFile::remove(fi.absoluteFilePath());
}

QString GetNewFileName(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return fileName;
  // The suffix goes before the extension of the name itself, never into a folder name.
  const qsizetype slash = fileName.lastIndexOf(u'/');
  qsizetype dot = fileName.lastIndexOf(u'.');
  // "/a.b/log" has its last dot before the slash and ".cfg" has it at the start of the name; both
  // get the suffix at the very end, as in "/a.b/log-1". "log.txt" becomes "log-1.txt".
  if (dot <= slash + 1) dot = fileName.size();  // no extension (or a hidden file's leading dot)
  const QString base = fileName.left(dot), ext = fileName.mid(dot);
  for (int k = 1;; ++k) {
    QString candidate = base + u'-' + QString::number(k) + ext;
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

namespace {
TFreeSpacePrompt g_freeSpacePrompt;
QMutex g_freeSpaceMutex;

// The free space of the disk of Path; -1 when it cannot be told. A path that does not exist
// yet (a file about to be made) is measured at its nearest existing folder.
int64_t FreeSpace(const QString& path) {
  QFileInfo fi(QFileInfo(path).absoluteFilePath());
  // Climbs one folder at a time. The root is its own parent, so reaching it without finding
  // anything ends the loop with -1.
  while (!fi.exists()) {
    QString parent = fi.absolutePath();
    if (parent == fi.absoluteFilePath()) return -1;
    fi = QFileInfo(parent);
  }
  QStorageInfo si(fi.absoluteFilePath());
  if (!si.isValid()) return -1;
  return si.bytesAvailable();
}
}  // namespace

void SetFreeSpacePrompt(TFreeSpacePrompt prompt) {
  QMutexLocker lock(&g_freeSpaceMutex);
  g_freeSpacePrompt = std::move(prompt);
}

// The space is measured anew on every round, so room made while the question was open counts. A
// negative measurement lets the caller go on without a question.
bool CheckFreeSpace(const QString& path, int64_t needed) {
  for (;;) {
    int64_t free = FreeSpace(path);
    if (free < 0 || free >= needed) return true;
    TFreeSpacePrompt prompt;
    {
      // The prompt is copied under the lock and called after its release, so a question that stays
      // open for long blocks no other thread, and the prompt itself may call SetFreeSpacePrompt.
      QMutexLocker lock(&g_freeSpaceMutex);
      prompt = g_freeSpacePrompt;
    }
    const QString text = SafeFormat(GetLangStr(2618), {path});
    if (prompt ? !prompt(text, GetLangStr(81))
               : Frontend().MessageBox(nullptr, text, GetLangStr(81), MB_OKCANCEL | MB_ICONERROR) != IDOK)
      return false;
  }
}

// ---- Resources ---------------------------------------------------------------------------

namespace {
QMutex g_resourceMutex;
// The map is made at the first call, so registering does not depend on the order in which static
// objects are set up. Callers must hold g_resourceMutex.
QHash<QString, QByteArray>& Resources() {
  static QHash<QString, QByteArray> map;
  return map;
}

}  // namespace

void RegisterResource(const QString& name, const QByteArray& data) {
  QMutexLocker lock(&g_resourceMutex);
  // Names are stored in upper case, which makes the lookup case-insensitive; registering a name
  // again replaces its data.
  Resources().insert(name.toUpper(), data);
}

QString LoadTextFromResource(const QString& name) {
  {
    QMutexLocker lock(&g_resourceMutex);
    auto it = Resources().constFind(name.toUpper());
    // The conversion runs with the lock still held, since the iterator would not survive a change
    // of the map by another thread.
    if (it != Resources().constEnd()) return AnsiToString(it.value());
  }
  // Here the name is used as given, so unlike registered names it must match in case.
  QFile f(QStringLiteral(":/rcdata/") + name);
  if (!f.open(QIODevice::ReadOnly)) throw EResNotFound(QStringLiteral("Resource %1 not found").arg(name));
  return AnsiToString(f.readAll());
}
