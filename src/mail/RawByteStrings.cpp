/*
 * Keeps lines as plain bytes and turns them into CR LF text and back, for memory, streams and
 * files. Single edits are bracketed by Changing and Changed, which stay silent while the update
 * count is above zero. Loading goes through SetText and saving through Text, so lone CR or LF line
 * ends come back as CR LF.
 */
#include "mail/RawByteStrings.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <algorithm>
#include <cstring>

#include "platform/Errors.h"

TRawByteStringList::~TRawByteStringList() {
  // Freeing the lines is no change anyone should hear about.
  FOnChange = nullptr;
  FOnChanging = nullptr;
}

void TRawByteStringList::Changed() {
  if (FUpdateCount == 0 && FOnChange) FOnChange(this);
}

void TRawByteStringList::Changing() {
  if (FUpdateCount == 0 && FOnChanging) FOnChanging(this);
}

QByteArray TRawByteStringList::Get(int Index) const { return FList[Index]; }

void TRawByteStringList::Put(int Index, const QByteArray& S) {
  Changing();
  FList[Index] = S;
  Changed();
}

void TRawByteStringList::SetUpdateState(bool Updating) {
  if (Updating)
    Changing();
  else
    Changed();
}

int TRawByteStringList::Add(const QByteArray& S) {
  Changing();
  FList.append(S);
  Changed();
  return Count() - 1;
}

void TRawByteStringList::Insert(int Index, const QByteArray& S) {
  Changing();
  FList.insert(Index, S);
  Changed();
}

void TRawByteStringList::Delete(int Index) {
  Changing();
  FList.removeAt(Index);
  Changed();
}

void TRawByteStringList::Clear() {
  // Clearing an empty list notifies nobody.
  if (FList.isEmpty()) return;
  Changing();
  FList.clear();
  Changed();
}

void TRawByteStringList::BeginUpdate() {
  // The notification must come before the increment, since Changing is silent once the count is
  // above zero. Nested calls therefore report nothing.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TRawByteStringList::EndUpdate() {
  --FUpdateCount;
  // Only the outermost EndUpdate reports the change, after the count is back at zero. Each
  // BeginUpdate needs exactly one EndUpdate.
  if (FUpdateCount == 0) SetUpdateState(false);
}

qsizetype TRawByteStringList::Size() const {
  qsizetype size = 0;
  // The lines "ab" and "" give 4 + 2 = 6 bytes.
  for (const QByteArray& s : FList) size += s.size() + 2;
  return size;
}

QByteArray TRawByteStringList::Text() const {
  QByteArray result;
  result.reserve(Size());
  for (const QByteArray& s : FList) {
    result.append(s);
    result.append("\r\n", 2);
  }
  return result;
}

void TRawByteStringList::SetText(const QByteArray& Value) {
  BeginUpdate();
  try {
    Clear();
    const char* p = Value.constData();
    const char* const end = p + Value.size();
    // One allocation for the list: an upper bound of the lines is the count of LF bytes plus one
    // (sources end their lines with CR LF or LF; lone CR lines are rare and only grow the list).
    FList.reserve(std::count(p, end, '\n') + 1);
    // Each pass takes one line and then at most one CR and one LF. "a\r\n\rb" gives "a", "" and
    // "b", while a line end at the very end of the input adds no empty line.
    while (p < end) {
      const char* start = p;
      while (p < end && *p != '\r' && *p != '\n') ++p;
      QByteArray line(start, p - start);
      if (std::memchr(line.constData(), 0, static_cast<size_t>(line.size()))) line.replace('\0', ' ');
      FList.append(std::move(line));
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
    }
  } catch (...) {
    // Without this the count would stay raised and silence every later notification. The list may
    // then hold only part of the lines.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TRawByteStringList::LoadFromStream(QIODevice& Stream, bool ClearStream) {
  const QByteArray bytes = Stream.readAll();
  if (ClearStream) {
    // Only buffers and file devices are emptied; for other streams ClearStream has no effect.
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
      buffer->buffer().clear();
      buffer->seek(0);
    } else if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
      // A failed truncation throws before SetText, so the list keeps its previous lines.
      if (!file->resize(0)) throw EQIROError(QStringLiteral("Cannot truncate stream: %1").arg(file->errorString()));
    }
  }
  SetText(bytes);
}

void TRawByteStringList::LoadFromFile(const QString& FileName) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQIROError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
  LoadFromStream(file, false);
}

void TRawByteStringList::SaveToStream(QIODevice& Stream) const {
  const QByteArray text = Text();
  // A short write counts as an error too, not just a result of -1.
  if (Stream.write(text) != text.size())
    throw EQIROError(QStringLiteral("Stream write error: %1").arg(Stream.errorString()));
}

void TRawByteStringList::SaveToFile(const QString& FileName) const {
  QFile file(FileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EQIROError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  SaveToStream(file);
}
