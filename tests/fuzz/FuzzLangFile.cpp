// Language files: any file is read as a language (or refused for want of a name) and its texts
// are looked up without fault.
#include <QFile>
#include <QTemporaryDir>

#include "FuzzTarget.h"
#include "foundation/LangStr.h"

QIRO_FUZZ_TARGET(langfile) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("fuzz.lng"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(reinterpret_cast<const char*>(Data), static_cast<qint64>(Size));
  }
  DoneLang();
  const int index = AddLanguageFile(path);
  if (index >= 0) {
    SetLanguage(index);
    for (int id : {0, 1, 410, 419, 911, 1026}) {
      GetLangStr(id);
      for (int n = 0; n < 3; ++n) GetLangSubStr(id, n);
    }
    HexStrToInt(Languages[static_cast<size_t>(index)].Name);
  }
  DoneLang();
}
