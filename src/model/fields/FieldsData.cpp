#include "model/fields/FieldsData.h"

#include <cmath>

#include "foundation/QIROUtils.h"
#include "platform/DateTime.h"

namespace {
constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendHex(QByteArray& Out, uint32_t Value, int Digits) {
  for (int i = Digits - 1; i >= 0; --i) Out.append(HexDigits[(Value >> (4 * i)) & 0xF]);
}

void AppendRecord(QByteArray& Out, int32_t idField, const QByteArray& Bytes) {
  AppendHex(Out, static_cast<uint32_t>(idField), 8);
  AppendHex(Out, static_cast<uint32_t>(Bytes.size()), 4);
  Out.append(Bytes);
}

// The longest prefix of a UTF-8 text of at most Max bytes that ends on a character boundary.
QByteArray CutUtf8(const QByteArray& Bytes, int Max) {
  if (Bytes.size() <= Max) return Bytes;
  int n = Max;
  // Step back over continuation bytes (10xxxxxx) to the start of the character cut in two.
  while (n > 0 && (static_cast<uint8_t>(Bytes[n]) & 0xC0) == 0x80) --n;
  return Bytes.left(n);
}
}  // namespace

void TFieldsDataWriter::Add(int32_t idField, const QString& Value) {
  if (Value.isEmpty()) return;
  const QString cut = Value.size() > MaxFieldValueBytes ? Value.left(MaxFieldValueBytes) : Value;
  AppendRecord(FData, idField, CutUtf8(cut.toUtf8(), MaxFieldValueBytes));
}

void TFieldsDataWriter::AddDate(int32_t idField, double Date) {
  // Also keeps NaN and infinities away from the integer conversion.
  if (!IsValidDateTime(TDateTime(Date))) return;
  AppendRecord(FData, idField, QByteArray::number(static_cast<qint64>(std::trunc(Date))));
}

std::pair<QByteArray, QByteArray> SplitFieldsData(const QByteArray& Data, int Split) {
  if (Data.size() <= Split) return {Data, QByteArray()};
  return {Data.left(Split), Data.mid(Split)};
}

void ParseFieldsData(const QByteArray& Data,
                     const std::function<void(int32_t idField, const QByteArray& Value)>& Record) {
  const qsizetype size = Data.size();
  qsizetype pos = 0;
  while (pos < size) {
    const int32_t id = HexStrToInt(Data.mid(pos, 8));
    const qsizetype n = static_cast<uint16_t>(HexStrToInt(Data.mid(pos + 8, 4)));
    const qsizetype start = pos + 12;
    Record(id, start < size ? Data.mid(start, n) : QByteArray());
    pos = start + n;
  }
}

double FieldsDataDate(const QByteArray& Value) {
  bool ok = false;
  const qlonglong d = Value.trimmed().toLongLong(&ok);
  return ok ? static_cast<double>(d) : 0.0;
}
