#include "app/CommandPrompt.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "database/Data.h"
#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "foundation/Params.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "platform/Errors.h"
#include "platform/firebird/FbClient.h"
#include "platform/ui/ConsoleFrontend.h"
#include "sync/Sync.h"

namespace {

const QString kDirection = QStringLiteral("/direction:");
const QString kCreate = QStringLiteral("/create:");

bool HasDriveLetter(const QString& s) { return s.size() >= 2 && s[0].isLetter() && s[1] == u':'; }

int g_cancelSignal = 0;

/// For its lifetime a SIGINT or SIGTERM does not end the process's database attachments.
struct TKeepAttachmentsOnSignals {
  TKeepAttachmentsOnSignals() { fb::DeclineSignalShutdown(true); }
  ~TKeepAttachmentsOnSignals() { fb::DeclineSignalShutdown(false); }
  TKeepAttachmentsOnSignals(const TKeepAttachmentsOnSignals&) = delete;
  TKeepAttachmentsOnSignals& operator=(const TKeepAttachmentsOnSignals&) = delete;
};

/// A saved database choice of one side.
struct TSavedDatabase {
  int Side;
  int DBType;
  const QString& LocDBFile;
  const QString& LocPass;
  const QString& Server;
  const QString& NetFile;
  const QString& NetLogin;
  const QString& NetPass;
  const QString& NetDataPass;
};

bool Named(const TSavedDatabase& Saved) {
  return Saved.DBType == 0 ? !Saved.LocDBFile.isEmpty() : !Saved.Server.isEmpty() && !Saved.NetFile.isEmpty();
}

QString SettingsKey(const char* Key, int Side) {
  return QStringLiteral("%1%2 in %3").arg(QLatin1String(Key)).arg(Side).arg(SettingsFileName());
}

/// Why a local file cannot be opened for writing, as the system words it; empty when it can.
QString LocalFileProblem(const QString& FileName) {
  const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return QString();
  }
  return QString::fromLocal8Bit(std::strerror(errno));
}

/// Opens one saved database; nullptr when it cannot be opened (the user has been told why).
/// Console: the run has no window.
std::unique_ptr<TDatabase> OpenSaved(const TSavedDatabase& Saved, TConsoleFrontend& Console, bool Window) {
  Console.SetPasswordSources(SettingsKey(Saved.DBType == 0 ? "LocPass" : "NetDataPass", Saved.Side),
                             Saved.DBType == 0 ? QString() : SettingsKey("NetPass", Saved.Side));
  QString name;
  if (Saved.DBType != 0) {
    name = ServerDatabaseName(Saved.Server, Saved.NetFile);
    LoginName = Saved.NetLogin;
    LoginPassword = Saved.NetPass;
    DataPassword = Saved.NetDataPass;
    // The database layer's refusal of a login names neither the database nor the login: the
    // console adds which database, which server and which settings hold that login.
    Console.SetLoginRefusal(GetLangStr(3322),
                            SafeFormat(GetLangStr(1722), {name, ServerHostName(Saved.Server), Saved.NetLogin,
                                                          QStringLiteral("NetLogin%1").arg(Saved.Side),
                                                          QStringLiteral("NetPass%1").arg(Saved.Side),
                                                          SettingsFileName()}));
  } else {
    name = Saved.LocDBFile;
    DataPassword = Saved.LocPass;
    // The database layer's box for a file it cannot open offers to try again and names no
    // file; on a console the file and the reason say more.
    if (!Window) {
      const QString problem = LocalFileProblem(name);
      if (!problem.isEmpty()) {
        QString line = QStringLiteral("%1: The database file \"%2\" cannot be opened: %3.")
                           .arg(GetLangStr(mcError), name, problem);
        // A command-line run creates no database: say how one is made.
        if (!QFileInfo::exists(name)) line += u'\n' + SafeFormat(GetLangStr(1723), {name});
        Console.Write(line);
        return nullptr;
      }
    }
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

bool IsHelpRequest(const QStringList& Args) {
  return Args.size() == 1 && (Args[0] == QLatin1String("--help") || Args[0] == QLatin1String("-h") ||
                              Args[0] == QLatin1String("/?"));
}

QString CommandLineCreateFile(const QStringList& Args) {
  if (Args.size() != 1 || !Args[0].startsWith(kCreate, Qt::CaseInsensitive)) return QString();
  const QString file = Args[0].mid(kCreate.size());
  return file.isEmpty() ? QString() : file;
}

int CreateDatabaseFile(const QString& File) {
  if (QFileInfo::exists(File)) {
    std::fprintf(stderr, "%s\n", qPrintable(SafeFormat(GetLangStr(1725), {File})));
    return 1;
  }
  try {
    TDatabase db;
    db.CreateDatabase(GetIBFileName(File));
    db.Close();
  } catch (const std::exception& e) {
    const auto* own = dynamic_cast<const EQIROError*>(&e);
    std::fprintf(stderr, "%s: %s\n", qPrintable(GetLangStr(mcError)),
                 (own ? own->Message() : QString::fromLocal8Bit(e.what())).toLocal8Bit().constData());
    return 1;
  }
  std::fprintf(stderr, "%s\n", qPrintable(SafeFormat(GetLangStr(1724), {File})));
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

TCommandLineResult RunCommandLine(const QStringList& Args, bool Window) {
  g_cancelSignal = 0;
  const int direction = CommandLineDirection(Args);
  if (direction == 0) return TCommandLineResult::NotAsked;
  const TSavedDatabase saved1{1, DBType1, LocDBFile1, LocPass1, Server1, NetFile1, NetLogin1, NetPass1, NetDataPass1};
  const TSavedDatabase saved2{2, DBType2, LocDBFile2, LocPass2, Server2, NetFile2, NetLogin2, NetPass2, NetDataPass2};
  if (!Named(saved1) || !Named(saved2)) return TCommandLineResult::NoDatabases;

  // Progress (and, without a window, everything else) on stderr; the signals act as Cancel at
  // every moment of the run, the opens included: the database client library, which catches
  // them too from the first attachment on, is kept from shutting the attachments down.
  TConsoleFrontend console(stderr, Window ? &Frontend() : nullptr);
  TFrontendScope scope(console);
  TInterruptCancel interrupts;
  TKeepAttachmentsOnSignals keep;
  // A signal during an open lets that open end and opens nothing more; one that came while a
  // box or dialog of the open was up has answered it with Cancel (see TQtFrontend), and an
  // open that failed so counts as cancelled too.
  const auto cancelled = [&] {
    g_cancelSignal = TInterruptCancel::Received();
    console.Write(GetLangStr(1719));
    return TCommandLineResult::Cancelled;
  };
  std::unique_ptr<TDatabase> first, second;
  const auto received = [] { return TInterruptCancel::Received() != 0; };
  // An open that a signal ended (it answered the open's box or dialog with Cancel) ends the
  // program at once: nothing of the run has been written, and after a failed attachment and a
  // signal the engine's detach of the other database can spin without end. The engine clears
  // an ended process's attachment as after any kill.
  const auto openCancelled = [&] {
    cancelled();
    std::fflush(nullptr);
    std::_Exit(128 + g_cancelSignal);
  };
  if (!received()) {
    first = OpenSaved(saved1, console, Window);
    if (!first) {
      if (received()) openCancelled();
      return TCommandLineResult::NotOpened;
    }
  }
  if (!received()) {
    second = OpenSaved(saved2, console, Window);
    if (!second) {
      if (received()) openCancelled();
      return TCommandLineResult::NotOpened;
    }
  }
  interrupts.Reinstall();
  bool done = TInterruptCancel::Received() == 0;
  if (done) {
    ShowStatus(QString(), 0, true);
    try {
      done = Synchronization(*first, *second, static_cast<uint8_t>(direction), SyncItems, AllowDelete, stQIROSync);
      if (done) {
        // The run has committed all it writes: a signal from here on has nothing left to
        // cancel and is ignored, so that the run keeps its own end. One that came before,
        // also after the run's last cancel point, ends it as cancelled (what it committed
        // stays, as after any cancel).
        TInterruptCancel::IgnoreFromNowOn();
        done = !StatusCancel() && TInterruptCancel::Received() == 0;
      }
    } catch (...) {
      // Leaving this function closes the second and then the first database, rolling back
      // what the run had not committed.
      HideStatus();
      throw;
    }
    HideStatus();
  }
  second.reset();
  first.reset();
  if (!done) return cancelled();
  if (console.ShowsProgress()) console.Write(GetLangStr(1717));
  return TCommandLineResult::Done;
}

TCommandLineResult RunCommandLineReporting(const QStringList& Args, bool Window, int& Status) {
  QString message;
  try {
    return RunCommandLine(Args, Window);
  } catch (const std::exception& e) {
    // A failed run is no crash: its message is enough, and the databases are closed already.
    const auto* own = dynamic_cast<const EQIROError*>(&e);
    message = own ? own->Message() : QString::fromLocal8Bit(e.what());
  } catch (...) {
    message = QStringLiteral("the synchronization failed.");
  }
  Status = 1;
  if (Window)
    MsgBox(mcError, message);
  else
    std::fprintf(stderr, "%s: %s\n", qPrintable(GetLangStr(mcError)), message.toLocal8Bit().constData());
  return TCommandLineResult::Done;
}

int CancelSignal() { return g_cancelSignal; }

bool SynchrCommandPrompt(const QStringList& Args) {
  const TCommandLineResult result = RunCommandLine(Args, true);
  return result == TCommandLineResult::Done || result == TCommandLineResult::Cancelled;
}

QString CommandLineUsage() {
  return QStringLiteral(
             "Usage: QIROSync /direction:both | /direction:right | /direction:left\n"
             "  both: both ways; right: the first database into the second; left: the second into the first.\n"
             "       QIROSync /create:FILE\n"
             "  makes FILE a new empty local database (the main window makes one too, for a file that does not exist).\n"
             "       QIROSync --help | -h | /?\n"
             "  prints this text.\n"
             "The two databases are those saved in %1, section [Options]:\n"
             "  DBType1, DBType2: 0 a local file, 1 a database on a Firebird server;\n"
             "  LocDBFile1, LocDBFile2: the local files;\n"
             "  Server1, Server2, NetFile1, NetFile2, NetLogin1, NetLogin2: the server, the path on it and the login.")
      .arg(SettingsFileName());
}
