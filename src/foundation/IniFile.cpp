/*
 * Parses INI text into a vector of sections, each a vector of lines, and serialises that model
 * back to disk. Hash indexes keyed by lower-cased name hold positions in those vectors, so lookups
 * ignore case while file order survives. Appending only adds an index entry, but erasing shifts
 * positions and forces a rebuild. Typed reads and writes all go through the string versions, and
 * changes stay in memory until UpdateFile is called.
 */
#include "foundation/IniFile.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Errors.h"

int TMemIniFile::TSection::Find(const QString& key) const {
  auto it = Index.constFind(key.toLower());
  return it == Index.constEnd() ? -1 : it.value();
}

void TMemIniFile::TSection::Reindex() {
  Index.clear();
  for (int i = 0; i < static_cast<int>(Lines.size()); ++i) {
    QString k = Lines[i].Key.toLower();
    if (!Index.contains(k)) Index.insert(k, i);
  }
}

TMemIniFile::TMemIniFile(const QString& fileName) : FFileName(fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return;
  QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
  SetText(QString::fromUtf8(data));
}

void TMemIniFile::Clear() {
  FSections.clear();
  FSectionIndex.clear();
}

// Comment and blank lines are not stored, so Text cannot reproduce them. Splitting at LF is enough
// for CR LF input, since trimming removes the CR.
void TMemIniFile::SetText(const QString& text) {
  Clear();
  TSection* current = nullptr;
  const auto lines = QStringView(text).split(u'\n');
  for (QStringView raw : lines) {
    QStringView s = raw.trimmed();
    if (s.isEmpty() || s.front() == u';') continue;
    if (s.front() == u'[' && s.back() == u']') {
      QString name = s.mid(1, s.size() - 2).trimmed().toString();
      // A repeated header continues the earlier section, which keeps section names unique in the
      // index. The pointer is fetched anew at each header because adding a section may reallocate
      // the vector and invalidate the old one.
      current = FindSection(name);
      if (!current) current = &AddSection(name);
      continue;
    }
    if (!current) continue;  // lines before the first section belong to none
    // Only the first equals sign separates, so "a=b=c" gives key "a" and value "b=c". A line
    // without one becomes a key with an empty value, and Text writes it back with a trailing "=".
    qsizetype eq = s.indexOf(u'=');
    TLine line;
    if (eq >= 0) {
      line.Key = s.left(eq).trimmed().toString();
      line.Value = s.mid(eq + 1).trimmed().toString();
    } else {
      line.Key = s.toString();
    }
    QString lower = line.Key.toLower();
    // A duplicate key stays in Lines and is written back, but the index keeps pointing to the
    // first one.
    if (!current->Index.contains(lower)) current->Index.insert(lower, static_cast<int>(current->Lines.size()));
    current->Lines.push_back(std::move(line));
  }
}

QString TMemIniFile::Text() const {
  QString out;
  for (const TSection& sec : FSections) {
    out += u'[' + sec.Name + QStringLiteral("]\r\n");
    for (const TLine& l : sec.Lines) out += l.Key + u'=' + l.Value + QStringLiteral("\r\n");
    out += QStringLiteral("\r\n");
  }
  return out;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name) {
  auto it = FSectionIndex.constFind(name.toLower());
  return it == FSectionIndex.constEnd() ? nullptr : &FSections[it.value()];
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name) const {
  auto it = FSectionIndex.constFind(name.toLower());
  return it == FSectionIndex.constEnd() ? nullptr : &FSections[it.value()];
}

// The name must not be present yet, or its index entry would be redirected. The returned reference
// holds only until FSections next changes.
TMemIniFile::TSection& TMemIniFile::AddSection(const QString& name) {
  FSectionIndex.insert(name.toLower(), static_cast<int>(FSections.size()));
  FSections.push_back(TSection{name, {}, {}});
  return FSections.back();
}

bool TMemIniFile::SectionExists(const QString& section) const { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const {
  const TSection* sec = FindSection(section);
  return sec && sec->Find(key) >= 0;
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const TSection* sec = FindSection(section);
  if (!sec) return def;
  int i = sec->Find(key);
  return i < 0 ? def : sec->Lines[i].Value;
}

// Hexadecimal is parsed unsigned and then cast, so "$FFFFFFFF" reads as -1, whereas a decimal
// beyond the int range, such as "3000000000", yields the default.
int TMemIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  QString s = ReadString(section, key, QString()).trimmed();
  if (s.isEmpty()) return def;
  bool ok = false;
  int v;
  if (s.startsWith(u'$'))
    v = static_cast<int>(s.mid(1).toUInt(&ok, 16));
  else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = static_cast<int>(s.mid(2).toUInt(&ok, 16));
  else
    v = s.toInt(&ok, 10);
  return ok ? v : def;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  TSection* sec = FindSection(section);
  if (!sec) sec = &AddSection(section);
  int i = sec->Find(key);
  if (i >= 0) {
    sec->Lines[i].Value = value;
    return;
  }
  // The size before the append is the new line's position, so this must precede push_back.
  sec->Index.insert(key.toLower(), static_cast<int>(sec->Lines.size()));
  sec->Lines.push_back(TLine{key, value});
}

void TMemIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  WriteString(section, key, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TMemIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  if (const TSection* sec = FindSection(section))
    for (const TLine& l : sec->Lines) keys << l.Key;
  return keys;
}

QStringList TMemIniFile::ReadSections() const {
  QStringList names;
  for (const TSection& sec : FSections) names << sec.Name;
  return names;
}

void TMemIniFile::EraseSection(const QString& section) {
  auto it = FSectionIndex.constFind(section.toLower());
  if (it == FSectionIndex.constEnd()) return;
  FSections.erase(FSections.begin() + it.value());
  FSectionIndex.clear();
  for (int i = 0; i < static_cast<int>(FSections.size()); ++i) FSectionIndex.insert(FSections[i].Name.toLower(), i);
}

// Removes only the first line with the key; a later duplicate then becomes the one that reads
// return.
void TMemIniFile::DeleteKey(const QString& section, const QString& key) {
  TSection* sec = FindSection(section);
  if (!sec) return;
  int i = sec->Find(key);
  if (i < 0) return;
  sec->Lines.erase(sec->Lines.begin() + i);
  sec->Reindex();
}

void TMemIniFile::UpdateFile() const {
  // Written to a temporary file beside the target and renamed over it only once every byte is
  // on disk. QSaveFile is not used: its commit reports success after a short write (a full
  // disk), which would replace the settings by a truncated file.
  const QByteArray target = QFile::encodeName(FFileName);
  // The same folder means the same file system, which rename needs to replace the target in one
  // step. mkstemp overwrites the X characters in this buffer with the actual name.
  QByteArray temp = target + ".XXXXXX";
  auto fail = [&](int err) {
    throw EQIROError(QStringLiteral("Cannot write \"%1\": %2").arg(FFileName, QString::fromLocal8Bit(std::strerror(err))));
  };
  int fd = mkstemp(temp.data());
  if (fd < 0) fail(errno);
  const QByteArray data = Text().toUtf8();
  const char* p = data.constData();
  size_t left = static_cast<size_t>(data.size());
  int err = 0;
  while (left > 0 && err == 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO stands in and the loop cannot spin forever.
      err = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The descriptor is closed even after a failure, but the earliest error is the one kept for the
  // message.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.constData(), target.constData()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.constData());
    fail(err);
  }
}
