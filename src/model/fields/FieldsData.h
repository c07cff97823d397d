#pragma once
// Field-data strings: the stored form of an item's user-defined field values. One record per
// non-empty value: the field id as 8 upper-case hexadecimal digits, the value's byte length as
// 4 upper-case hexadecimal digits, then the value in UTF-8. The text is kept split between a
// VARCHAR column (FieldsData, its first L bytes) and a text blob (FieldsData2, the rest); the
// split may fall inside a record or a UTF-8 sequence, so readers join the two first.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>

/// Split positions of the kinds that store field values.
constexpr int ContactFieldsDataSplit = 3000;   // contacts and groups
constexpr int PassEntryFieldsDataSplit = 2000;
constexpr int ToDoFieldsDataSplit = 1000;

/// Most bytes one record can announce (4 hexadecimal digits).
constexpr int MaxFieldValueBytes = 0xFFFF;

/// Builds a field-data string record by record.
class TFieldsDataWriter {
 public:
  /// Appends a record for a non-empty value; an empty value writes nothing. The text is cut to
  /// 65535 UTF-16 code units, and its UTF-8 form, when still longer than 65535 bytes, is cut
  /// at the last whole character that fits, so that the length always fits its 4 digits.
  void Add(int32_t idField, const QString& Value);
  /// A date value: the whole day number of the date (truncated) as decimal text; a value
  /// outside the date range (NaN and infinities too) is no date and writes nothing.
  void AddDate(int32_t idField, double Date);
  const QByteArray& Data() const { return FData; }

 private:
  QByteArray FData;
};

/// The stored parts: bytes 1 to Split and the rest (either may be empty, stored as NULL).
std::pair<QByteArray, QByteArray> SplitFieldsData(const QByteArray& Data, int Split);

/// Walks the records of a joined field-data string. Never raises: damaged hexadecimal digits
/// count as 0, a length running past the end takes what is left. Value holds the record's
/// raw bytes (UTF-8).
void ParseFieldsData(const QByteArray& Data, const std::function<void(int32_t idField, const QByteArray& Value)>& Record);

/// A stored date value (decimal day number) as a day count; 0 when it is not a number.
double FieldsDataDate(const QByteArray& Value);
