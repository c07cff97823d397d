#pragma once
// General helpers that every layer uses: texts and lists, dates and durations, a lenient date
// parser, files and folders, ZIP, digests and the scrambler of passwords kept in the settings
// file, HTML to text and back, resources, and a checked formatter for language texts.
// Helpers report failure by a neutral result (empty text, -1, False, a default).
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <variant>

#include "platform/DateTime.h"
#include "platform/Errors.h"

// ---- Locale settings used by the date and duration helpers -------------------------------

/// The user's date and time conventions. Format patterns use the letters d, M, y, h/H, m, s, z
/// (d/dd/ddd/dddd, M/MM/MMM/MMMM, yy/yyyy, ...), as the system's short formats do.
struct TFormatSettings {
  QString ShortDateFormat;
  QString LongDateFormat;
  QString ShortTimeFormat;
  QString LongTimeFormat;
  QChar DateSeparator;
  QChar TimeSeparator;
  QStringList ShortMonthNames;  // January first, 12 entries
  QStringList LongMonthNames;
  QStringList LongDayNames;     // Sunday first, 7 entries
  int TwoDigitYearCenturyWindow = 50;
  QLocale Locale;

  /// The conventions of a locale (the process's own: QLocale::system()).
  static TFormatSettings FromLocale(const QLocale& locale);
};

/// The process's conventions; read from the system locale at start-up, replaceable by tests.
extern TFormatSettings FormatSettings;

/// Formats a date-time with a Qt pattern ("yyyyMMdd_hhmm": MM months, mm minutes), in the
/// language of FormatSettings' locale.
QString FormatDateTime(const QString& format, TDateTime value);

// ---- Checked formatting of language texts ------------------------------------------------

/// One argument of SafeFormat: an integer, a floating-point number or a text.
struct TFormatArg {
  std::variant<int64_t, double, QString> Value;
  TFormatArg(int v) : Value(static_cast<int64_t>(v)) {}
  TFormatArg(unsigned v) : Value(static_cast<int64_t>(v)) {}
  TFormatArg(long v) : Value(static_cast<int64_t>(v)) {}
  TFormatArg(long long v) : Value(static_cast<int64_t>(v)) {}
  TFormatArg(double v) : Value(v) {}
  TFormatArg(const QString& v) : Value(v) {}
  TFormatArg(const char* v) : Value(QString::fromUtf8(v)) {}
};

/// Formats a text with "%" specifiers ("%s", "%d", "%.2d", "%5.1f", "%x", "%1:s", "%%", ...).
/// Language files are user data: a specifier whose argument is missing is kept as written,
/// an argument of another type is inserted as text, so a wrong translation reads oddly but
/// never crashes.
QString SafeFormat(const QString& format, std::initializer_list<TFormatArg> args);

// ---- Texts and lists ---------------------------------------------------------------------

/// S with every control character (code below 32) replaced by a blank.
QString CheckChar(const QString& s);
/// 0-9, A-F, a-f give their value; every other byte gives 0.
int HexChar(char c);
/// Pairs of hexadecimal digits, most significant first; a lone last digit is ignored; more than
/// 8 digits wrap.
int32_t HexStrToInt(const QByteArray& s);
/// The piece of S from Pos (1-based) up to the next Delimiter or the end; Pos moves past it.
QString ExtractSubString(const QString& s, int& pos, QChar delimiter);
/// The items joined with "," (no quoting, no blanks).
QString StringsToCommaText(const QStringList& list);
/// Splits S at "," into trimmed, non-empty items (List is emptied first).
void SetTextToStrings(const QString& s, QStringList& list);
/// The text before the N-th carriage return; all of S when it has fewer.
QString FirstLine(const QString& s, int n = 1);
/// Most-recently-used list: moves or inserts S at the top (case-insensitive match).
void AddToHistory(QStringList& list, const QString& s);
/// Escapes "<" and ">" (plain text to tagged text).
QString TextToHTML(const QString& s);
/// The plain text of an HTML text, as a browser's inner text of the body shows it.
QString HTMLToText(const QString& html);
/// The next run of digits at or after From (1-based) as a number, -1 when there is none; From
/// is set one past the character that follows the run.
int ExtractNumber(const QString& s, int& from);
/// Lenient date parser guided by the short date format; Default when S is no date.
TDateTime QIROStrToDateDef(const QString& s, TDateTime def);

// ---- Dates and durations -----------------------------------------------------------------

/// Start and finish of an interval joined by an en dash (see the callers for the rules).
QString FormatTimeInterval(const QString& format, TDateTime start, TDateTime finish);
/// |X| as words: "2 days 3 hours 5 minutes " (texts 900 and 901); ends with a blank.
QString FormatDuration(TDateTime x);
/// The length of [Start, Finish]: "25:05" in ShortForm, else as words; empty unless both are
/// set and Start < Finish.
QString FormatDuration(bool shortForm, TDateTime start, TDateTime finish);
/// Screen pixels per inch used by SPix (96 until the window layer sets the screen's).
extern int ScreenPixelsPerInch;
/// N pixels at 96 dots per inch scaled to the screen.
int SPix(int n);

// ---- Files and folders -------------------------------------------------------------------

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

/// Size of a file in bytes, -1 when there is no such file.
int64_t GetFileSize(const QString& fileName);
/// A special folder without a trailing separator ($XDG_CONFIG_HOME for CSIDL_APPDATA, ...);
/// empty for an unknown one.
QString GetFolderPath(int csidl);
/// The folder of a database file, with a trailing separator.
QString GetBackupFolder(const QString& fileName);
/// Folder + name of every plain file of Folder matching Mask, in name order.
void FindFiles(const QString& folder, const QString& mask, QStringList& list);
/// Deletes the oldest log files matching Mask in LogsFolder until Keep remain (0 means 2).
void DeleteOldLogs(const QString& mask, int keep);
/// Replaces a file by a ZIP archive ("name.zip") holding it; the file is deleted only after the
/// archive was written completely. False when the archive could not be made.
bool ZipFile(const QString& fileName);
/// FileName when no such file exists, else the first free "name-1.ext", "name-2.ext", ...
QString GetNewFileName(const QString& fileName);
/// Asks whether to measure the free space again (OK) or give up (Cancel).
using TFreeSpacePrompt = std::function<bool(const QString& text, const QString& caption)>;
/// Replaces the OK/Cancel question of CheckFreeSpace (by default a message box of the frontend).
void SetFreeSpacePrompt(TFreeSpacePrompt prompt);
/// True when the disk of Path has at least Needed bytes free (or when that cannot be told);
/// otherwise asks (text 2618, caption 81) until there is room or the user cancels.
bool CheckFreeSpace(const QString& path, int64_t needed);

// ---- Resources ---------------------------------------------------------------------------

/// A resource that is not part of the program.
class EResNotFound : public EQIROError {
 public:
  using EQIROError::EQIROError;
};
/// Registers raw 8-bit data under a resource name.
void RegisterResource(const QString& name, const QByteArray& data);
/// The bytes of a resource read as text in the ANSI code page: a registered one, else the Qt
/// resource ":/rcdata/<Name>". Throws EResNotFound for a missing resource.
QString LoadTextFromResource(const QString& name);

// ---- Digests and the settings-password scrambler -----------------------------------------

/// The MD5 digest (16 raw bytes) of a buffer.
QByteArray GetHash(const void* buffer, int size);
/// GetHash of the UTF-16LE code units of S.
QByteArray GetStrHash(const QString& s);
/// The first 8 bytes of GetStrHash as a little-endian signed integer; 0 for an empty S.
int64_t GetStrHashInt64(const QString& s);
/// The machine-bound 32-bit key of the scrambler (folded from /etc/machine-id; 0 if unknown).
uint32_t GetCryptKey();
/// Scrambles bytes with the machine key: upper-case hexadecimal, twice the length of S.
QByteArray CryptString(const QByteArray& s);
/// Reverses CryptString; bad hexadecimal digits count as 0.
QByteArray DecryptString(const QByteArray& s);
