#pragma once
// The synchronization without any window: "QIROSync /direction:both|left|right" synchronizes the
// two databases saved in the settings and ends. Also the naming of server databases, shared
// with the main window.
#include <QString>
#include <QStringList>

/// The direction a command line asks for (the arguments without the program name): 1 first
/// database to second ("right"), 2 second to first ("left"), 3 both ways ("both"); 0 when it
/// asks for no synchronization (not exactly one argument, or not "/direction:" and one of the
/// three words, compared without regard to case).
int CommandLineDirection(const QStringList& Args);

/// True for a request for the usage: the one argument "--help", "-h" or "/?".
bool IsHelpRequest(const QStringList& Args);

/// The file a command line "/create:FILE" names (the prefix compared without regard to case);
/// empty for any other command line.
QString CommandLineCreateFile(const QStringList& Args);
/// Makes File a new empty local database, as the main window does for a file that does not
/// exist; an existing file is left alone. Says on stderr what it did; returns the exit status
/// (0 made, 1 not).
int CreateDatabaseFile(const QString& File);

/// A server field as the name of the server: without a leading "\\".
QString ServerHostName(const QString& Server);
/// The path of a database on its server from the path field. A field that begins with "\\" is
/// taken as "\\server\path": the server name is dropped; a path with a drive letter ("C:\db\a.qiro")
/// is kept as it stands (a Windows server), any other becomes a path from the root with "/"
/// separators ("\\host\var\db\a.qiro" gives "/var/db/a.qiro"). Every other field, and a field
/// "\\" followed by no "\", is the path as it stands.
QString ServerPath(const QString& Path);
/// The database name of a server database: server, ":" and path (after the two rules above).
QString ServerDatabaseName(const QString& Server, const QString& Path);

/// How a command-line run ended.
enum class TCommandLineResult {
  NotAsked,     ///< the arguments ask for no run
  NoDatabases,  ///< the settings name no database for one of the sides
  NotOpened,    ///< a database could not be opened (the user has been told why)
  Done,
  Cancelled,    ///< stopped by SIGINT or SIGTERM (see CancelSignal)
};

/// Runs the command-line synchronization when the arguments ask for one: opens the first and
/// the second saved database (a missing local file is not created) and synchronizes them with
/// the saved SyncItems and AllowDelete. An exception of the run propagates after its open
/// write transactions have been rolled back and both databases closed. Shows no progress
/// window, posts no usage event and leaves the histories as they are.
///
/// Progress goes to stderr on one line when stderr is a terminal, with the completion text at
/// the end; a cancel always says so there. SIGINT and SIGTERM act as the progress window's
/// Cancel while the run lasts; one that comes while a box or dialog of an open is up answers
/// it with Cancel and ends the program at once with 128 + the signal, as cancelled. Window:
/// messages and prompts go to the installed frontend (someone can answer its boxes), their
/// text to stderr too; otherwise they go to stderr only, a local file that cannot be opened is
/// named there with the system's reason (and, when it is missing, how to make one), and a
/// refused server login with its database, server, user and settings keys.
TCommandLineResult RunCommandLine(const QStringList& Args, bool Window);

/// RunCommandLine as the program body runs it: a run that fails (raises) counts as Done with
/// Status 1, and its message is shown as the program's other messages are: in an error box
/// with a window (someone can answer it), on stderr without one. Status is left alone otherwise.
TCommandLineResult RunCommandLineReporting(const QStringList& Args, bool Window, int& Status);

/// The signal that cancelled the last command-line run; 0 when none did.
int CancelSignal();

/// RunCommandLine with the installed frontend: true when a run took place (ended or cancelled),
/// false when the arguments ask for none or a database is missing or could not be opened.
bool SynchrCommandPrompt(const QStringList& Args);

/// The lines printed without a display for a command line that asks for no run or names no
/// databases, and for a request for help: the forms of the command line and the settings keys
/// of the two databases.
QString CommandLineUsage();
