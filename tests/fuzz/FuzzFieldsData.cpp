// Field-data strings: any string parses; records written from the parsed values parse to the
// same records.
#include <QString>
#include <utility>
#include <vector>

#include "FuzzTarget.h"
#include "model/fields/FieldsData.h"

namespace {
using TRecords = std::vector<std::pair<int32_t, QString>>;
TRecords Parse(const QByteArray& Data) {
  TRecords out;
  ParseFieldsData(Data, [&](int32_t id, const QByteArray& value) { out.emplace_back(id, QString::fromUtf8(value)); });
  return out;
}
QByteArray Write(const TRecords& Records) {
  TFieldsDataWriter w;
  for (const auto& [id, value] : Records) w.Add(id, value);
  return w.Data();
}
}  // namespace

QIRO_FUZZ_TARGET(fieldsdata) {
  const QByteArray data(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  const TRecords first = Parse(data);
  for (const auto& r : first) FieldsDataDate(r.second.toUtf8());
  // Ids of any value and texts of any length go through the writer: the records it writes are
  // read back as they were given (empty values are not written).
  TRecords kept;
  for (const auto& r : first)
    if (!r.second.isEmpty() && r.first >= 0) kept.push_back(r);
  const QByteArray written = Write(kept);
  FUZZ_CHECK(Parse(written) == kept);
  // Splitting for storage and joining again loses nothing.
  for (int split : {ContactFieldsDataSplit, PassEntryFieldsDataSplit, ToDoFieldsDataSplit, 1, 7}) {
    const auto [a, b] = SplitFieldsData(written, split);
    FUZZ_CHECK(a + b == written);
  }
}
