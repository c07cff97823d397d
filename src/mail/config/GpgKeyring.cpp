#include "mail/config/GpgKeyring.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <mutex>

#include <gpgme.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace {

void InitGpgme() {
  static std::once_flag once;
  std::call_once(once, [] { gpgme_check_version(nullptr); });
}

/// Runs gpgconf on a home, its output discarded.
void RunGpgconf(const QString& Home, const QStringList& Arguments) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  p.start(QStringLiteral("gpgconf"), QStringList{QStringLiteral("--homedir"), Home} + Arguments);
  p.waitForFinished(10000);
}

// --- homes ---------------------------------------------------------------------------------
//
// A home holds the keyring's secret keys in files and has an agent of its own; a process killed
// with a keyring open leaves both behind. Homes are named after their process (its id and start
// time, qiro-gpg-PID-START-XXXXXX), so that the next keyring of the user can tell the homes of
// ended processes and remove them.

const QLatin1String HomePrefix("qiro-gpg-");

/// The start time of a process in clock ticks since boot, 0 when it cannot be read.
quint64 ProcessStart(qint64 Pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray stat = f.readAll();
  // The command name in parentheses may hold spaces; the fields after it start at the third.
  const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
  return fields.size() > 19 ? fields[19].toULongLong() : 0;
}

/// Whether the process that made a home may still run: a process of that id lives and, where
/// both are known, started when the home's did (an id taken again is another process).
bool ProcessRuns(qint64 Pid, quint64 Start) {
  if (::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH) return false;
  const quint64 now = ProcessStart(Pid);
  return Start == 0 || now == 0 || now == Start;
}

/// Where homes go: the session's runtime folder when it is the user's own and closed to
/// others, which also does not outlive the session; else the temporary folder.
QString HomesFolder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!runtime.isEmpty() && ::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) == 0)
    return QFile::decodeName(runtime);
  return QDir::tempPath();
}

/// Stops the agent of a home and removes the home with its sockets.
void RemoveHome(const QString& Home) {
  RunGpgconf(Home, {QStringLiteral("--kill"), QStringLiteral("all")});
  RunGpgconf(Home, {QStringLiteral("--remove-socketdir")});
  QDir(Home).removeRecursively();
}

/// Removes the homes in Folder that processes of this user left when they ended without
/// removing them. Homes of other users and of running processes stay.
void RemoveOrphanedHomes(const QString& Folder) {
  const QFileInfoList homes =
      QDir(Folder).entryInfoList({HomePrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
  for (const QFileInfo& home : homes) {
    const QStringList parts = home.fileName().mid(HomePrefix.size()).split(QLatin1Char('-'));
    if (parts.size() != 3) continue;
    bool pidOk = false, startOk = false;
    const qint64 pid = parts[0].toLongLong(&pidOk);
    const quint64 start = parts[1].toULongLong(&startOk);
    if (!pidOk || !startOk || pid <= 0) continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(home.filePath()).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (!ProcessRuns(pid, start)) RemoveHome(home.filePath());
  }
}

QString ErrorText(gpgme_error_t Error) { return QString::fromLocal8Bit(gpgme_strerror(Error)); }

/// Owns a GPGME data buffer.
struct TData {
  gpgme_data_t D = nullptr;
  ~TData() {
    if (D) gpgme_data_release(D);
  }
  QByteArray Take() {
    size_t n = 0;
    char* p = gpgme_data_release_and_get_mem(D, &n);
    D = nullptr;
    QByteArray r(p, static_cast<qsizetype>(n));
    gpgme_free(p);
    return r;
  }
};

gpgme_error_t PassphraseCallback(void* Hook, const char* Hint, const char*, int PrevWasBad, int Fd) {
  auto* ring = static_cast<TGpgKeyring*>(Hook);
  if (PrevWasBad || !ring->OnPassphrase) return gpg_error(GPG_ERR_CANCELED);
  QByteArray pass = ring->OnPassphrase(QString::fromUtf8(Hint ? Hint : ""));
  if (pass.isEmpty()) return gpg_error(GPG_ERR_CANCELED);
  pass += '\n';
  gpgme_io_writen(Fd, pass.constData(), static_cast<size_t>(pass.size()));
  return 0;
}

}  // namespace

// --- keys ------------------------------------------------------------------------------------

class TGpgSecretKey : public TPGPSecretKey {
 public:
  TGpgSecretKey(TGpgKeyring& Ring, TPGPPublicKey& Public, const QString& Fingerprint)
      : FRing(Ring), FPublic(Public), FFingerprint(Fingerprint) {}
  QByteArray SaveToBytes() const override { return FRing.Export(FFingerprint, true); }
  TPGPPublicKey& PublicKey() override { return FPublic; }

 private:
  TGpgKeyring& FRing;
  TPGPPublicKey& FPublic;
  QString FFingerprint;
};

class TGpgPublicKey : public TPGPPublicKey {
 public:
  TGpgPublicKey(TGpgKeyring& Ring, gpgme_key_t Key, bool HasSecret) : FRing(Ring) {
    FFingerprint = QString::fromLatin1(Key->fpr ? Key->fpr : Key->subkeys->fpr);
    // The key id as GnuPG writes it, sixteen hex digits, most significant byte first.
    const QByteArray id = QByteArray::fromHex(QByteArray(Key->subkeys->keyid));
    for (int i = 0; i < 8 && i < id.size(); ++i) FKeyID[static_cast<size_t>(i)] = static_cast<uint8_t>(id[i]);
    for (gpgme_user_id_t u = Key->uids; u; u = u->next) FUserIDs << QString::fromUtf8(u->uid ? u->uid : "");
    if (HasSecret) FSecret = std::make_unique<TGpgSecretKey>(Ring, *this, FFingerprint);
  }
  std::array<uint8_t, 8> KeyID() const override { return FKeyID; }
  QByteArray SaveToBytes() const override { return FRing.Export(FFingerprint, false); }
  TPGPSecretKey* SecretKey() override { return FSecret.get(); }
  int UserIDCount() const override { return static_cast<int>(FUserIDs.size()); }
  QString UserIDName(int Index) const override { return FUserIDs.value(Index); }

 private:
  TGpgKeyring& FRing;
  QString FFingerprint;
  std::array<uint8_t, 8> FKeyID{};
  QStringList FUserIDs;
  std::unique_ptr<TGpgSecretKey> FSecret;
};

// --- keyring ---------------------------------------------------------------------------------

TGpgKeyring::TGpgKeyring() {
  InitGpgme();
  const QString folder = HomesFolder();
  RemoveOrphanedHomes(folder);
  const qint64 pid = ::getpid();
  FHome = std::make_unique<QTemporaryDir>(
      QStringLiteral("%1/%2%3-%4-XXXXXX").arg(folder, HomePrefix).arg(pid).arg(ProcessStart(pid)));
  if (!FHome->isValid()) throw EQIROError(QStringLiteral("Cannot make a folder for the OpenPGP keyring"));
  // Passphrases come from OnPassphrase, never from a window of GnuPG's own.
  QFile conf(FHome->path() + QStringLiteral("/gpg-agent.conf"));
  if (conf.open(QIODevice::WriteOnly)) conf.write("allow-loopback-pinentry\n");
  conf.close();
  gpgme_ctx_t ctx = nullptr;
  Check(gpgme_new(&ctx), "gpgme_new");
  FContext = ctx;
  Check(gpgme_set_protocol(FContext, GPGME_PROTOCOL_OpenPGP), "protocol");
  Check(gpgme_ctx_set_engine_info(FContext, GPGME_PROTOCOL_OpenPGP, nullptr, FHome->path().toLocal8Bit().constData()),
        "engine");
  gpgme_set_armor(FContext, 0);
  gpgme_set_offline(FContext, 1);
  Check(gpgme_set_pinentry_mode(FContext, GPGME_PINENTRY_MODE_LOOPBACK), "pinentry");
  gpgme_set_passphrase_cb(FContext, PassphraseCallback, this);
}

TGpgKeyring::~TGpgKeyring() {
  FKeys.clear();
  if (FContext) gpgme_release(FContext);
  // The agent GnuPG started for this home would outlive the keyring, holding its sockets.
  RemoveHome(FHome->path());
}

QString TGpgKeyring::Home() const { return FHome->path(); }

void TGpgKeyring::Check(unsigned int Error, const char* What) const {
  if (gpgme_err_code(Error) == GPG_ERR_NO_ERROR) return;
  throw EQIROError(QStringLiteral("OpenPGP keyring (%1): %2").arg(QLatin1String(What), ErrorText(Error)));
}

void TGpgKeyring::List() const {
  if (FListed) return;
  FKeys.clear();
  QStringList secret;
  gpgme_key_t key = nullptr;
  Check(gpgme_op_keylist_start(FContext, nullptr, 1), "keylist");
  while (gpgme_op_keylist_next(FContext, &key) == 0) {
    secret << QString::fromLatin1(key->fpr);
    gpgme_key_unref(key);
  }
  gpgme_op_keylist_end(FContext);
  Check(gpgme_op_keylist_start(FContext, nullptr, 0), "keylist");
  while (gpgme_op_keylist_next(FContext, &key) == 0) {
    auto* self = const_cast<TGpgKeyring*>(this);
    FKeys.push_back(std::make_unique<TGpgPublicKey>(*self, key, secret.contains(QString::fromLatin1(key->fpr))));
    gpgme_key_unref(key);
  }
  gpgme_op_keylist_end(FContext);
  FListed = true;
}

int TGpgKeyring::PublicCount() const {
  List();
  return static_cast<int>(FKeys.size());
}

TPGPPublicKey& TGpgKeyring::PublicKeys(int Index) {
  List();
  return *FKeys.at(static_cast<size_t>(Index));
}

void TGpgKeyring::Clear() {
  std::vector<gpgme_key_t> keys;
  gpgme_key_t key = nullptr;
  Check(gpgme_op_keylist_start(FContext, nullptr, 0), "keylist");
  while (gpgme_op_keylist_next(FContext, &key) == 0) keys.push_back(key);
  gpgme_op_keylist_end(FContext);
  gpgme_error_t error = 0;
  for (gpgme_key_t k : keys) {
    if (!error) error = gpgme_op_delete_ext(FContext, k, GPGME_DELETE_ALLOW_SECRET | GPGME_DELETE_FORCE);
    gpgme_key_unref(k);
  }
  FKeys.clear();
  FListed = false;
  Check(error, "delete");
}

void TGpgKeyring::Load(const QByteArray& PublicData, const QByteArray& SecretData) {
  for (const QByteArray* bytes : {&PublicData, &SecretData}) {
    if (bytes->isEmpty()) continue;
    TData data;
    Check(gpgme_data_new_from_mem(&data.D, bytes->constData(), static_cast<size_t>(bytes->size()), 1), "data");
    FListed = false;
    Check(gpgme_op_import(FContext, data.D), "import");
    gpgme_import_result_t result = gpgme_op_import_result(FContext);
    if (!result || result->considered == 0 || result->not_imported > 0)
      throw EQIROError(QStringLiteral("OpenPGP keyring (import): the data holds no key GnuPG accepts"));
  }
}

QByteArray TGpgKeyring::Export(const QString& Fingerprint, bool Secret) {
  TData data;
  Check(gpgme_data_new(&data.D), "data");
  const QByteArray pattern = Fingerprint.toLatin1();
  Check(gpgme_op_export(FContext, pattern.constData(), Secret ? GPGME_EXPORT_MODE_SECRET : 0, data.D), "export");
  QByteArray bytes = data.Take();
  if (bytes.isEmpty())
    throw EQIROError(QStringLiteral("OpenPGP keyring (export): key %1 could not be exported").arg(Fingerprint));
  return bytes;
}

QString TGpgKeyring::CreateKey(const QString& UserID) {
  Check(gpgme_op_createkey(FContext, UserID.toUtf8().constData(), "future-default", 0, 0, nullptr,
                           GPGME_CREATE_NOPASSWD | GPGME_CREATE_NOEXPIRE | GPGME_CREATE_FORCE),
        "create");
  gpgme_genkey_result_t result = gpgme_op_genkey_result(FContext);
  FListed = false;
  return QString::fromLatin1(result && result->fpr ? result->fpr : "");
}

void TGpgKeyring::AddUserID(const QString& Fingerprint, const QString& UserID) {
  gpgme_key_t key = nullptr;
  Check(gpgme_get_key(FContext, Fingerprint.toLatin1().constData(), &key, 0), "key");
  const gpgme_error_t error = gpgme_op_adduid(FContext, key, UserID.toUtf8().constData(), 0);
  gpgme_key_unref(key);
  FListed = false;
  Check(error, "adduid");
}
