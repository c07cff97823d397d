#include "app/CommandPrompt.h"

#include <memory>

#include "database/Database.h"
#include "foundation/Params.h"
#include "sync/Sync.h"

namespace {

const QString kDirection = QStringLiteral("/direction:");

bool HasDriveLetter(const QString& s) { return s.size() >= 2 && s[0].isLetter() && s[1] == u':'; }

/// A saved database choice of one side.
struct TSavedDatabase {
  int DBType;
  const QString& LocDBFile;
  const QString& LocPass;
  const QString& Server;
  const QString& NetFile;
  const QString& NetLogin;
  const QString& NetPass;
  const QString& NetDataPass;
};

/// Opens one saved database; nullptr when it cannot be opened (the database layer has said why).
std::unique_ptr<TDatabase> OpenSaved(const TSavedDatabase& Saved) {
  QString name;
  if (Saved.DBType != 0) {
    name = ServerDatabaseName(Saved.Server, Saved.NetFile);
    LoginName = Saved.NetLogin;
    LoginPassword = Saved.NetPass;
    DataPassword = Saved.NetDataPass;
  } else {
    name = Saved.LocDBFile;
    DataPassword = Saved.LocPass;
  }
  auto db = std::make_unique<TDatabase>();
  if (!db->Open(name)) return nullptr;
  return db;
}

}  // namespace

int CommandLineDirection(const QStringList& Args) {
  if (Args.size() != 1) return 0;
  const QString arg = Args[0].toLower();
  if (!arg.startsWith(kDirection)) return 0;
  const QString word = arg.mid(kDirection.size(), 100);
  if (word == QLatin1String("both")) return sdBoth;
  if (word == QLatin1String("left")) return sdToFirst;
  if (word == QLatin1String("right")) return sdToSecond;
  return 0;
}

QString ServerHostName(const QString& Server) {
  return Server.startsWith(QLatin1String("\\\\")) ? Server.mid(2) : Server;
}

QString ServerPath(const QString& Path) {
  if (!Path.startsWith(QLatin1String("\\\\"))) return Path;
  const QString rest = Path.mid(2);
  const qsizetype p = rest.indexOf(u'\\');
  if (p < 0) return Path;
  QString path = rest.mid(p + 1);
  if (HasDriveLetter(path)) return path;
  path.replace(u'\\', u'/');
  return u'/' + path;
}

QString ServerDatabaseName(const QString& Server, const QString& Path) {
  return ServerHostName(Server) + u':' + ServerPath(Path);
}

bool SynchrCommandPrompt(const QStringList& Args) {
  const int direction = CommandLineDirection(Args);
  if (direction == 0) return false;
  std::unique_ptr<TDatabase> first = OpenSaved(
      {DBType1, LocDBFile1, LocPass1, Server1, NetFile1, NetLogin1, NetPass1, NetDataPass1});
  if (!first) return false;
  std::unique_ptr<TDatabase> second = OpenSaved(
      {DBType2, LocDBFile2, LocPass2, Server2, NetFile2, NetLogin2, NetPass2, NetDataPass2});
  if (!second) return false;
  // Leaving this scope closes the second and then the first database, also when the run raises.
  Synchronization(*first, *second, static_cast<uint8_t>(direction), SyncItems, AllowDelete, stQIROSync);
  return true;
}
