/*
 * Holds the program's settings as globals and moves them between memory and an INI file in the
 * user's configuration folder. InitParam has to run first: it settles the folder, opens the file
 * and fills the globals, and SaveParam writes them back through the same INI object. DoneParam
 * saves, reports a failure, then clears the lists and drops that object. Passwords, log-ins and
 * the log-in history pass through Scramble on the way out and Unscramble on the way in. The two
 * list classes serve the tag globals, which are cleared here but not stored.
 */
#include "foundation/Params.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "foundation/IniFile.h"
#include "foundation/LangStr.h"
#include "foundation/Messages.h"
#include "foundation/QIROUtils.h"

QString SettingsFolder;
QString LogsFolder;
TDateTime ExeFileDate;
QString DateFormatNoYear;
QStringList ServersHistory, FilesHistory, LoginsHistory;
TSortedStringList TagsList;
TNameValueList TagsColors(QChar(1));
QString LoginName, LoginPassword, DataPassword;

int DBType1 = 0, DBType2 = 0;
QString LocDBFile1, LocDBFile2, LocPass1, LocPass2;
QString Server1, Server2, NetFile1, NetFile2;
QString NetLogin1, NetLogin2, NetPass1, NetPass2, NetDataPass1, NetDataPass2;
bool LocRememb1 = false, LocRememb2 = false, NetRememb1 = false, NetRememb2 = false;
bool AllowDelete = true, IncludePrivate = true;
int SyncItems = 1181;

namespace {

// Shared by Ini, InitParam and SaveParam. Its presence tells SaveParam that there is something to
// write, and DoneParam resets it, so a SaveParam after that does nothing.
std::unique_ptr<TMemIniFile> g_ini;
const QString kOptions = QStringLiteral("Options");

// Remembered passwords and log-ins are kept scrambled. The scrambled bytes are the UTF-8 form
// of the value, so that every character survives the round trip whatever the code page.
QString Scramble(const QString& value) { return QString::fromLatin1(CryptString(value.toUtf8())); }
// The exact reverse of Scramble. Latin-1 maps each byte to the character with the same code, so
// the scrambled bytes can be held in a QString and taken out again unchanged; another encoding
// here would alter them.
QString Unscramble(const QString& stored) { return QString::fromUtf8(DecryptString(stored.toLatin1())); }

// Opens the file on first use for the history functions. The name is taken from SettingsFolder at
// that moment and stays fixed until InitParam or DoneParam replaces the object.
TMemIniFile& Ini() {
  if (!g_ini) g_ini = std::make_unique<TMemIniFile>(SettingsFileName());
  return *g_ini;
}

// Widens a two-digit year in the global short date format and derives DateFormatNoYear from the
// result. "M/d/yy" becomes "M/d/yyyy", and without the year "M/d/", which loses its last separator
// and ends as "M/d". A second run finds "yyyy" and inserts nothing.
void AdjustDateFormats() {
  QString& f = FormatSettings.ShortDateFormat;
  if (!f.contains(QLatin1String("yyyy"))) {
    qsizetype p = f.indexOf(QLatin1String("yy"));
    if (p >= 0) f.insert(p, QLatin1String("yy"));
  }
  QString noYear = f;
  noYear.remove(QLatin1String("yyyy"));
  const QChar sep = FormatSettings.DateSeparator;
  // A format that begins with the year leaves its separator in front: "yyyy-MM-dd" gives "-MM-dd"
  // and then "MM-dd".
  if (!noYear.isEmpty() && noYear.front() == sep) noYear.remove(0, 1);
  if (!noYear.isEmpty() && noYear.back() == sep) noYear.chop(1);
  DateFormatNoYear = noYear;
}

QString ConfigHome() {
  QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  // Relative values are invalid by the XDG rules and fall back to the default.
  if (xdg.isEmpty() || QDir::isRelativePath(xdg)) xdg = QDir::homePath() + QStringLiteral("/.config");
  return xdg;
}

}  // namespace

namespace {
// The one ordering for sorting, merging and searching in TSortedStringList. All three must use the
// same one, or lower_bound would look in the wrong place.
bool LessNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }
}  // namespace

// The case-folded key set answers the duplicate question without sorting, and the first spelling
// added is the one kept. The text waits in FPending until Flush.
bool TSortedStringList::Add(const QString& s) {
  if (FKeys.contains(s.toCaseFolded())) return false;
  FKeys.insert(s.toCaseFolded());
  FPending << s;
  return true;
}

// Sorts only the new texts and merges them into the sorted ones: items [b, d] with pending [c, a]
// become [a, c] and then [a, b, c, d]. It is const but changes the mutable lists, so even reading
// from several threads needs a lock outside.
void TSortedStringList::Flush() const {
  if (FPending.isEmpty()) return;
  std::sort(FPending.begin(), FPending.end(), LessNoCase);
  QStringList merged;
  merged.reserve(FItems.size() + FPending.size());
  std::merge(FItems.begin(), FItems.end(), FPending.begin(), FPending.end(), std::back_inserter(merged), LessNoCase);
  FItems = std::move(merged);
  FPending.clear();
}

// The reference points at the live list, so a later Add followed by any read changes what it
// shows.
const QStringList& TSortedStringList::Items() const {
  Flush();
  return FItems;
}

// When the text is absent, index is the place where it would be inserted, from 0 up to the number
// of items.
bool TSortedStringList::Find(const QString& s, int& index) const {
  Flush();
  auto it = std::lower_bound(FItems.begin(), FItems.end(), s, LessNoCase);
  index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->compare(s, Qt::CaseInsensitive) == 0;
}

int TSortedStringList::IndexOf(const QString& s) const {
  int index;
  return Find(s, index) ? index : -1;
}

// The index counts in the sorted list, hence the Flush first, and it must be valid. The key goes
// before the item because it is computed from the item's text; a key left behind would make Add
// refuse that text later.
void TSortedStringList::Delete(int index) {
  Flush();
  FKeys.remove(FItems[index].toCaseFolded());
  FItems.removeAt(index);
}

void TSortedStringList::Clear() {
  FItems.clear();
  FPending.clear();
  FKeys.clear();
}

// A line without a separator counts as a name with an empty value. If a name occurs on several
// lines the first one wins, also for SetValue.
int TNameValueList::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i) {
    qsizetype p = FLines[i].indexOf(FSeparator);
    QStringView n = p < 0 ? QStringView(FLines[i]) : QStringView(FLines[i]).left(p);
    if (n.compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString TNameValueList::Name(int i) const {
  qsizetype p = FLines[i].indexOf(FSeparator);
  return p < 0 ? FLines[i] : FLines[i].left(p);
}

// Splits at the first separator only, so a value may contain the separator but a name may not:
// with '=', "a=b=c" is name "a" and value "b=c".
QString TNameValueList::ValueFromIndex(int i) const {
  qsizetype p = FLines[i].indexOf(FSeparator);
  return p < 0 ? QString() : FLines[i].mid(p + 1);
}

QString TNameValueList::Value(const QString& name) const {
  int i = IndexOfName(name);
  return i < 0 ? QString() : ValueFromIndex(i);
}

void TNameValueList::SetValue(const QString& name, const QString& value) {
  int i = IndexOfName(name);
  if (value.isEmpty()) {
    if (i >= 0) FLines.removeAt(i);
    return;
  }
  // An existing line keeps its position but takes on the spelling of the name given here.
  QString line = name + FSeparator + value;
  if (i < 0)
    FLines << line;
  else
    FLines[i] = line;
}

QString SettingsFileName() { return SettingsFolder + ProductName + QStringLiteral(".ini"); }

// Appends to the list without clearing it; InitParam empties the history lists beforehand.
void ReadHistory(const QString& section, QStringList& list) {
  for (int k = 1;; ++k) {
    QString v = Ini().ReadString(section, QString::number(k), QString());
    if (v.isEmpty()) break;
    list << v;
  }
}

void WriteHistory(const QString& section, const QStringList& list, int maxCount) {
  // Erasing first removes the higher-numbered keys of a longer earlier list, which ReadHistory
  // would otherwise pick up again.
  Ini().EraseSection(section);
  // An empty value would end the list when it is read: empty entries are left out.
  int written = 0;
  for (const QString& entry : list) {
    if (written >= maxCount) break;
    // Keys are numbered by entries written, not by position, so the sequence has no gap: "a", "",
    // "b" are stored as 1=a and 2=b.
    if (!entry.isEmpty()) Ini().WriteString(section, QString::number(++written), entry);
  }
}

void InitParam() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  // The link /proc/self/exe leads to the running program, whatever its path or working folder.
  ExeFileDate = QDateTimeToDateTime(QFileInfo(QStringLiteral("/proc/self/exe")).lastModified());
  ServersHistory.clear();
  FilesHistory.clear();
  LoginsHistory.clear();
  TagsList.Clear();
  TagsColors.Clear();
  AdjustDateFormats();

  // The trailing slash is needed, since SettingsFileName and LogsFolder simply append to this
  // text. The folder has to be set before the INI object is created below.
  SettingsFolder = ConfigHome() + u'/' + ProductName + u'/';
  QDir().mkpath(SettingsFolder);  // a failure shows when the file is written
  LogsFolder = SettingsFolder + QStringLiteral("Logs/");
  g_ini = std::make_unique<TMemIniFile>(SettingsFileName());
  TMemIniFile& ini = *g_ini;

  LanguageFile = ini.ReadString(kOptions, QStringLiteral("LanguageFile"), QString());
  DBType1 = ini.ReadInteger(kOptions, QStringLiteral("DBType1"), 0);
  DBType2 = ini.ReadInteger(kOptions, QStringLiteral("DBType2"), 0);
  LocDBFile1 = ini.ReadString(kOptions, QStringLiteral("LocDBFile1"), QString());
  LocDBFile2 = ini.ReadString(kOptions, QStringLiteral("LocDBFile2"), QString());
  LocPass1 = Unscramble(ini.ReadString(kOptions, QStringLiteral("LocPass1"), QString()));
  LocPass2 = Unscramble(ini.ReadString(kOptions, QStringLiteral("LocPass2"), QString()));
  Server1 = ini.ReadString(kOptions, QStringLiteral("Server1"), QString());
  Server2 = ini.ReadString(kOptions, QStringLiteral("Server2"), QString());
  NetFile1 = ini.ReadString(kOptions, QStringLiteral("NetFile1"), QString());
  NetFile2 = ini.ReadString(kOptions, QStringLiteral("NetFile2"), QString());
  NetLogin1 = Unscramble(ini.ReadString(kOptions, QStringLiteral("NetLogin1"), QString()));
  NetLogin2 = Unscramble(ini.ReadString(kOptions, QStringLiteral("NetLogin2"), QString()));
  NetPass1 = Unscramble(ini.ReadString(kOptions, QStringLiteral("NetPass1"), QString()));
  NetPass2 = Unscramble(ini.ReadString(kOptions, QStringLiteral("NetPass2"), QString()));
  NetDataPass1 = Unscramble(ini.ReadString(kOptions, QStringLiteral("NetDataPass1"), QString()));
  NetDataPass2 = Unscramble(ini.ReadString(kOptions, QStringLiteral("NetDataPass2"), QString()));
  LocRememb1 = ini.ReadBool(kOptions, QStringLiteral("LocRememb1"), false);
  LocRememb2 = ini.ReadBool(kOptions, QStringLiteral("LocRememb2"), false);
  NetRememb1 = ini.ReadBool(kOptions, QStringLiteral("NetRememb1"), false);
  NetRememb2 = ini.ReadBool(kOptions, QStringLiteral("NetRememb2"), false);
  AllowDelete = ini.ReadBool(kOptions, QStringLiteral("AllowDelete"), true);
  IncludePrivate = ini.ReadBool(kOptions, QStringLiteral("IncludePrivate"), true);

  ReadHistory(QStringLiteral("Servers"), ServersHistory);
  ReadHistory(QStringLiteral("Files"), FilesHistory);
  ReadHistory(QStringLiteral("Logins"), LoginsHistory);
  // The entries were scrambled one by one, so ReadHistory delivers them scrambled and they are
  // turned back in place.
  for (QString& login : LoginsHistory) login = Unscramble(login);
  // An entry that unscrambles to nothing names no log-in.
  LoginsHistory.removeAll(QString());

  SyncItems = 1181;
  SyncItems = ini.ReadInteger(kOptions, QStringLiteral("SyncItems"), 1181);
}

void SaveParam() {
  // Settings that were never read are not written: a run that ends before InitParam must not
  // replace the user's file by the defaults (nor write one into the working folder).
  if (!g_ini) return;
  TMemIniFile& ini = *g_ini;
  // Only the file name is stored, so the folder part of LanguageFile does not carry over to the
  // next run.
  ini.WriteString(kOptions, QStringLiteral("LanguageFile"), QFileInfo(LanguageFile).fileName());
  ini.WriteInteger(kOptions, QStringLiteral("DBType1"), DBType1);
  ini.WriteInteger(kOptions, QStringLiteral("DBType2"), DBType2);
  ini.WriteString(kOptions, QStringLiteral("LocDBFile1"), LocDBFile1);
  ini.WriteString(kOptions, QStringLiteral("LocDBFile2"), LocDBFile2);
  ini.WriteString(kOptions, QStringLiteral("LocPass1"), Scramble(LocPass1));
  ini.WriteString(kOptions, QStringLiteral("LocPass2"), Scramble(LocPass2));
  ini.WriteString(kOptions, QStringLiteral("Server1"), Server1);
  ini.WriteString(kOptions, QStringLiteral("Server2"), Server2);
  ini.WriteString(kOptions, QStringLiteral("NetFile1"), NetFile1);
  ini.WriteString(kOptions, QStringLiteral("NetFile2"), NetFile2);
  ini.WriteString(kOptions, QStringLiteral("NetLogin1"), Scramble(NetLogin1));
  ini.WriteString(kOptions, QStringLiteral("NetLogin2"), Scramble(NetLogin2));
  ini.WriteString(kOptions, QStringLiteral("NetPass1"), Scramble(NetPass1));
  ini.WriteString(kOptions, QStringLiteral("NetPass2"), Scramble(NetPass2));
  ini.WriteString(kOptions, QStringLiteral("NetDataPass1"), Scramble(NetDataPass1));
  ini.WriteString(kOptions, QStringLiteral("NetDataPass2"), Scramble(NetDataPass2));
  ini.WriteBool(kOptions, QStringLiteral("LocRememb1"), LocRememb1);
  ini.WriteBool(kOptions, QStringLiteral("LocRememb2"), LocRememb2);
  ini.WriteBool(kOptions, QStringLiteral("NetRememb1"), NetRememb1);
  ini.WriteBool(kOptions, QStringLiteral("NetRememb2"), NetRememb2);
  ini.WriteBool(kOptions, QStringLiteral("AllowDelete"), AllowDelete);
  ini.WriteBool(kOptions, QStringLiteral("IncludePrivate"), IncludePrivate);
  // Only the first ten entries are kept. AddToHistory puts the latest at the front, so the oldest
  // are the ones dropped.
  WriteHistory(QStringLiteral("Servers"), ServersHistory, 10);
  WriteHistory(QStringLiteral("Files"), FilesHistory, 10);
  QStringList logins;
  // Scrambles into a separate list, so LoginsHistory stays readable in memory.
  for (const QString& login : LoginsHistory) logins << Scramble(login);
  WriteHistory(QStringLiteral("Logins"), logins, 10);
  ini.WriteInteger(kOptions, QStringLiteral("SyncItems"), SyncItems);
  // The writes above change the INI object in memory; this call puts them on disk and may throw.
  ini.UpdateFile();
}

bool DoneParam() {
  bool ok = true;
  try {
    SaveParam();
  } catch (const EQIROError& e) {
    // Told through the frontend: a message box in window mode, stderr on the command line.
    MsgBox(mcError, QStringLiteral("The settings could not be saved.\r") + e.Message());
    ok = false;
  }
  // Reached after a failed save too, so the lists and the INI object are released either way.
  ServersHistory.clear();
  FilesHistory.clear();
  LoginsHistory.clear();
  TagsList.Clear();
  TagsColors.Clear();
  g_ini.reset();
  return ok;
}

bool IsItemEnabled(int) { return true; }
bool IsQIRODarkTheme() { return false; }
