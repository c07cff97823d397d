#pragma once
// The program's identity and every value that survives between runs: read from the settings
// file once at start-up (InitParam) and written back once at shut-down (SaveParam).
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/DateTime.h"

inline const QString ProductName = QStringLiteral("QIRO Synchronizer");
inline const QString ProgramName = QStringLiteral("QIROSync");
inline const QString FileExt = QStringLiteral(".qiro");
inline const QString ProgramVersion = QStringLiteral("12.0");

/// A sorted list of texts without duplicates, compared without regard to case. Texts are
/// gathered in any order (every tag of every loaded item): an addition only notes the text,
/// and the list is sorted once when it is read next, so filling it stays O(n log n).
class TSortedStringList {
 public:
  /// Adds S unless an equal text is already held (which is kept instead). True when added.
  bool Add(const QString& s);
  /// Index of S, -1 when absent.
  int IndexOf(const QString& s) const;
  bool Find(const QString& s, int& index) const;
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(FKeys.size()); }
  const QString& operator[](int i) const { return Items()[i]; }
  const QStringList& Items() const;

 private:
  void Flush() const;
  mutable QStringList FItems;    // sorted
  mutable QStringList FPending;  // added since the last sort
  QSet<QString> FKeys;           // case-folded texts of both
};

/// A list of "name<separator>value" lines; names compare without regard to case.
class TNameValueList {
 public:
  explicit TNameValueList(QChar separator = u'=') : FSeparator(separator) {}
  QChar NameValueSeparator() const { return FSeparator; }
  /// The value of the first line with that name; empty when none.
  QString Value(const QString& name) const;
  /// Sets or adds the value of a name; an empty value removes the line.
  void SetValue(const QString& name, const QString& value);
  int IndexOfName(const QString& name) const;
  QString Name(int i) const;
  QString ValueFromIndex(int i) const;
  int Count() const { return static_cast<int>(FLines.size()); }
  void Clear() { FLines.clear(); }
  QStringList& Lines() { return FLines; }
  const QStringList& Lines() const { return FLines; }

 private:
  QChar FSeparator;
  QStringList FLines;
};

// ---- Filled at start-up ------------------------------------------------------------------
/// The per-user settings folder ($XDG_CONFIG_HOME or ~/.config, then "QIRO Synchronizer/").
extern QString SettingsFolder;
/// SettingsFolder + "Logs/".
extern QString LogsFolder;
/// The last-write time of the program file.
extern TDateTime ExeFileDate;
/// The short date format without its year part.
extern QString DateFormatNoYear;
extern QStringList ServersHistory, FilesHistory, LoginsHistory;
/// Tag names, sorted, duplicates ignored (filled by the item model).
extern TSortedStringList TagsList;
/// Tag name and colour pairs separated by the character with code 1.
extern TNameValueList TagsColors;
/// Handed by a caller to the opening of a database by file name; never stored.
extern QString LoginName, LoginPassword, DataPassword;

// ---- Section "Options" -------------------------------------------------------------------
extern int DBType1, DBType2;
extern QString LocDBFile1, LocDBFile2, LocPass1, LocPass2;
extern QString Server1, Server2, NetFile1, NetFile2;
extern QString NetLogin1, NetLogin2, NetPass1, NetPass2, NetDataPass1, NetDataPass2;
extern bool LocRememb1, LocRememb2, NetRememb1, NetRememb2;
extern bool AllowDelete, IncludePrivate;
extern int SyncItems;

/// The settings file's full name (SettingsFolder + ProductName + ".ini").
QString SettingsFileName();
/// Reads everything from the settings file (a missing file gives the defaults).
void InitParam();
/// Writes everything to the settings file; nothing when InitParam has not read it. Throws
/// EQIROError when the file cannot be written; the file on disk is then left as it was.
void SaveParam();
/// Shut-down: SaveParam, reporting a failure in an error message box of the frontend instead
/// of raising it; frees the lists.
/// False when the settings could not be written.
bool DoneParam();

/// Reads keys "1", "2", ... of Section until the first missing or empty one.
void ReadHistory(const QString& section, QStringList& list);
/// Replaces Section by the first min(count, MaxCount) entries under keys "1", "2", ...
void WriteHistory(const QString& section, const QStringList& list, int maxCount);

/// Whether this edition handles an item kind (TItemType ordinal): every kind.
bool IsItemEnabled(int kind);
bool IsQIRODarkTheme();
