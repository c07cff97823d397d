#pragma once
// Language texts: every text a user sees comes from a "*.lng" file and is addressed by its
// numeric id. This module loads the language files, chooses the start-up language and answers
// GetLangStr / GetLangSubStr. Translating windows (SetLangStr) and the language menu live with
// the windows.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TLanguage {
  QString Name;            // the language's own name ("Info"/"LanguageName")
  int32_t ID = 0;          // Windows language identifier ("Info"/"LanguageID", hexadecimal)
  QString FileName;        // full path of the file
  QString TranslatorName;
  QString TranslatorURL;
};

/// The loaded language files in the order they were added.
extern std::vector<TLanguage> Languages;
/// Index of the current language in Languages; -1 until one has been made current.
extern int LanguageIndex;
/// The chosen language file: read from the settings before InitLang, set to the full path of
/// the language made current.
extern QString LanguageFile;

/// The fixed text shown when no language file can be loaded.
inline constexpr const char* LangFileMissingText = "Language file not found or corrupted";

/// Loads the language files next to the program and makes the start-up language current.
/// Ends the process (LangFileMissingExit) when no language file can be loaded.
void InitLang();
/// InitLang over a given program folder and user language identifier (the locale's Windows
/// LCID). Returns False, leaving the process alive, when no language file could be loaded.
bool InitLangFrom(const QString& programFolder, uint32_t userLCID);
/// Reports that no language file could be loaded (a message box "Error" of the installed
/// frontend; stderr on the command line) and ends the process with exit code 1.
[[noreturn]] void LangFileMissingExit();
/// Frees the language lists and clears LanguageFile (shut-down).
void DoneLang();

/// Adds one file to the language list; its index, or -1 when it has no LanguageName.
int AddLanguageFile(const QString& fileName);
/// Adds every "*.lng" plain file of Folder (which ends with a separator).
void LoadLangFiles(const QString& folder);
/// Index of the first language with that ID, -1 when none.
int GetLanguage(int id);
/// Makes a loaded language current (nothing for a bad or the current index).
void SetLanguage(int index);

/// The text of an id in the current language, each "|" replaced by a carriage return;
/// empty when the id is unknown.
QString GetLangStr(int id);
/// The N-th "|"-separated piece (from 0) of the text of an id; empty when it has fewer pieces.
QString GetLangSubStr(int id, int n);

/// 0-9, A-F, a-f give their value; every other character gives 0.
int HexChar(QChar c);
/// Pairs of hexadecimal digits, most significant first; a lone last digit is ignored and more
/// than 8 digits wrap (modulo 2^32).
int32_t HexStrToInt(const QString& s);

/// The folder of the running program, with a trailing separator.
QString ProgramFolder();
/// The Windows language identifier (LCID) of the user's default locale, from ICU; 0 if unknown.
uint32_t UserDefaultLCID();
