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

/// Runs the command-line synchronization when the arguments ask for one: opens the first and
/// the second saved database (a missing local file is not created) and synchronizes them with
/// the saved SyncItems and AllowDelete. True when the run ended; False when the arguments ask
/// for none or a database could not be opened. An exception of the run propagates after both
/// databases have been closed. Needs no window: shows no progress, posts no usage event and
/// leaves the histories as they are.
bool SynchrCommandPrompt(const QStringList& Args);
