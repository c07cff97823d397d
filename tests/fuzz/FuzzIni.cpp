// Settings text: any text reads; the text written from what was read reads to the same values.
#include "FuzzTarget.h"
#include "foundation/IniFile.h"

QIRO_FUZZ_TARGET(ini) {
  TMemIniFile first;
  first.SetText(QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)));
  const QString written = first.Text();
  TMemIniFile second;
  second.SetText(written);
  FUZZ_CHECK(second.Text() == written);
  for (const QString& section : first.ReadSections()) {
    FUZZ_CHECK(second.SectionExists(section));
    for (const QString& key : first.ReadSection(section)) {
      FUZZ_CHECK(second.ReadString(section, key, QStringLiteral("\x01")) == first.ReadString(section, key, QString()));
      first.ReadInteger(section, key, 0);
    }
  }
  // Values written by the program read back as written.
  TMemIniFile third;
  const QString value = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)).simplified();
  third.WriteString(QStringLiteral("S"), QStringLiteral("K"), value);
  TMemIniFile fourth;
  fourth.SetText(third.Text());
  FUZZ_CHECK(fourth.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()) == value);
}
