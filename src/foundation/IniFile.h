#pragma once
// An INI file held in memory: sections of "key=value" lines, read once and written back
// as a whole. Values are kept exactly as written between the "=" and the end of the line
// (only surrounding blanks are trimmed): commas, quotes and backslashes pass untouched,
// which a generic settings class would not guarantee. Section and key names compare
// without regard to case; the order of sections and keys is kept.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TMemIniFile {
 public:
  /// Reads FileName as UTF-8 text (a byte-order mark is skipped); a missing or unreadable
  /// file reads as empty.
  explicit TMemIniFile(const QString& fileName);
  /// An empty in-memory file that is not bound to a file name until one is given.
  TMemIniFile() = default;

  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& fileName) { FFileName = fileName; }

  /// Replaces the contents by the parsed text (the same rules as reading a file).
  void SetText(const QString& text);
  /// The whole contents as INI text, lines ended by CR LF.
  QString Text() const;

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  /// The value of the first line of Key in Section; Default when there is none.
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  /// A decimal (or "$"/"0x" hexadecimal) integer; Default when missing or not a number.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  /// An integer value that is not 0; Default when missing or not a number.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

  /// The key names of Section, in file order (duplicates included).
  QStringList ReadSection(const QString& section) const;
  QStringList ReadSections() const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);
  void Clear();

  /// Writes the contents to FileName through a temporary file that replaces the old one only
  /// when it was written completely, so a failed write never leaves a truncated file.
  /// Throws EQIROError with the reason when the file cannot be written.
  void UpdateFile() const;

 private:
  struct TLine {
    QString Key;
    QString Value;
  };
  struct TSection {
    QString Name;
    std::vector<TLine> Lines;
    QHash<QString, int> Index;  // lower-case key -> first line with it
    int Find(const QString& key) const;
    void Reindex();
  };
  TSection* FindSection(const QString& name);
  const TSection* FindSection(const QString& name) const;
  TSection& AddSection(const QString& name);

  QString FFileName;
  std::vector<TSection> FSections;
  QHash<QString, int> FSectionIndex;  // lower-case name -> position in FSections
};
