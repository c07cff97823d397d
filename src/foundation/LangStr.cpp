#include "foundation/LangStr.h"

#include <unicode/uloc.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cstdio>
#include <cstdlib>

#include "foundation/IniFile.h"
#include "platform/ui/Frontend.h"

std::vector<TLanguage> Languages;
int LanguageIndex = -1;
QString LanguageFile;

namespace {
// The texts of the current language by their id as written in the file. Ids are compared as
// text, so a key with a sign or leading zeros is never found, as with any other lookup by
// the decimal text of an id.
QHash<QString, QString> g_texts;

QString WithSlash(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}
}  // namespace

int HexChar(QChar c) {
  char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  return 0;
}

int32_t HexStrToInt(const QString& s) {
  // Unsigned arithmetic: more than 8 digits wrap instead of overflowing a signed value.
  uint32_t result = 0;
  for (qsizetype k = 0; k < s.size() / 2; ++k)
    result = result * 256u + static_cast<uint32_t>(HexChar(s[2 * k]) * 16 + HexChar(s[2 * k + 1]));
  return static_cast<int32_t>(result);
}

QString ProgramFolder() {
  QFileInfo exe(QStringLiteral("/proc/self/exe"));
  return WithSlash(QFileInfo(exe.canonicalFilePath()).absolutePath());
}

uint32_t UserDefaultLCID() { return uloc_getLCID(uloc_getDefault()); }

int AddLanguageFile(const QString& fileName) {
  for (size_t i = 0; i < Languages.size(); ++i)
    if (Languages[i].FileName.compare(fileName, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  TMemIniFile ini(fileName);
  TLanguage lang;
  lang.Name = ini.ReadString(QStringLiteral("Info"), QStringLiteral("LanguageName"), QString());
  if (lang.Name.isEmpty()) return -1;
  lang.ID = HexStrToInt(ini.ReadString(QStringLiteral("Info"), QStringLiteral("LanguageID"), QString()));
  lang.FileName = fileName;
  lang.TranslatorName = ini.ReadString(QStringLiteral("Info"), QStringLiteral("TranslatorName"), QString());
  lang.TranslatorURL = ini.ReadString(QStringLiteral("Info"), QStringLiteral("TranslatorURL"), QString());
  Languages.push_back(std::move(lang));
  return static_cast<int>(Languages.size()) - 1;
}

void LoadLangFiles(const QString& folder) {
  QDir dir(folder);
  if (!dir.exists()) return;
  // Name order, whatever order the file system lists the folder in, keeps the choice of "the
  // first loaded file" the same on every file system.
  const QStringList names = dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::NoDotAndDotDot,
                                          QDir::Name | QDir::IgnoreCase);
  for (const QString& name : names) AddLanguageFile(WithSlash(folder) + name);
}

int GetLanguage(int id) {
  for (size_t i = 0; i < Languages.size(); ++i)
    if (Languages[i].ID == id) return static_cast<int>(i);
  return -1;
}

void SetLanguage(int index) {
  if (index < 0 || index >= static_cast<int>(Languages.size()) || index == LanguageIndex) return;
  LanguageIndex = index;
  TMemIniFile ini(Languages[index].FileName);
  g_texts.clear();
  const QString texts = QStringLiteral("Texts");
  for (const QString& key : ini.ReadSection(texts))
    if (!g_texts.contains(key)) g_texts.insert(key, ini.ReadString(texts, key, QString()));
  LanguageFile = Languages[index].FileName;
}

bool InitLangFrom(const QString& programFolder, uint32_t userLCID) {
  Languages.clear();
  LanguageIndex = -1;
  g_texts.clear();
  const QString p = WithSlash(programFolder);
  const QString l = p + QStringLiteral("Languages/");
  LoadLangFiles(l);
  if (Languages.empty()) LoadLangFiles(p);

  int index = -1;
  if (!LanguageFile.isEmpty()) {
    // Only the file name is saved; an older setting may still hold a full path.
    const QString name = QFileInfo(LanguageFile).fileName();
    index = AddLanguageFile(l + name);
    if (index < 0) index = AddLanguageFile(p + name);
  }
  if (index < 0) {
    const int langId = static_cast<int>(userLCID & 0xFFFF);
    if (langId != 0) index = GetLanguage(langId);
    if (index < 0 && (langId & 0xFF) != 0) index = GetLanguage(langId & 0xFF);
  }
  if (index < 0) {
    index = GetLanguage(9);
    if (index < 1) index = 0;
  }
  SetLanguage(index);
  return LanguageIndex >= 0;
}

void LangFileMissingExit() {
  // Through the installed frontend: a message box in window mode, stderr on the command line.
  Frontend().MessageBox(nullptr, QString::fromLatin1(LangFileMissingText), QStringLiteral("Error"),
                        MB_OK | MB_ICONERROR);
  std::fflush(stderr);
  std::exit(1);
}

void InitLang() {
  if (!InitLangFrom(ProgramFolder(), UserDefaultLCID())) LangFileMissingExit();
}

void DoneLang() {
  g_texts.clear();
  Languages.clear();
  LanguageIndex = -1;
  LanguageFile.clear();
}

QString GetLangStr(int id) {
  auto it = g_texts.constFind(QString::number(id));
  if (it == g_texts.constEnd()) return QString();
  QString s = it.value();
  s.replace(u'|', QChar(13));
  return s;
}

QString GetLangSubStr(int id, int n) {
  auto it = g_texts.constFind(QString::number(id));
  if (it == g_texts.constEnd()) return QString();
  const QString& s = it.value();
  qsizetype start = 0;
  for (int k = 0; k < n; ++k) {
    qsizetype bar = s.indexOf(u'|', start);
    if (bar < 0) return QString();
    start = bar + 1;
  }
  qsizetype end = s.indexOf(u'|', start);
  return s.mid(start, end < 0 ? -1 : end - start);
}
