// Field-data strings: exact bytes written, the split between the two columns, and readers
// that survive damaged strings without losing the records they can still read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "model/fields/FieldsData.h"
#include "platform/DateTime.h"

namespace {
using TRecords = std::vector<std::pair<int32_t, QByteArray>>;

TRecords Parse(const QByteArray& Data) {
  TRecords out;
  ParseFieldsData(Data, [&](int32_t id, const QByteArray& v) { out.emplace_back(id, v); });
  return out;
}
}  // namespace

TEST(FieldsData, GoldenRecords) {
  TFieldsDataWriter w;
  w.Add(1, QStringLiteral("Anna"));
  w.Add(2, QString());  // empty values write nothing
  w.Add(0x2710, QStringLiteral("Grüße"));
  w.AddDate(15, 45000.75);
  w.Add(-1, QStringLiteral("x"));
  EXPECT_EQ(w.Data(), QByteArray("000000010004Anna"
                                 "000027100007Gr\xC3\xBC\xC3\x9F"
                                 "e"
                                 "0000000F000545000"
                                 "FFFFFFFF0001x"));
  const TRecords r = Parse(w.Data());
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[1], std::make_pair(int32_t(10000), QByteArray("Gr\xC3\xBC\xC3\x9F" "e")));
  EXPECT_EQ(r[2], std::make_pair(int32_t(15), QByteArray("45000")));
  EXPECT_EQ(r[3].first, -1);
  EXPECT_EQ(FieldsDataDate(r[2].second), 45000.0);
  EXPECT_EQ(FieldsDataDate("4x"), 0.0);
}

// A day number that is not a date (not finite, beyond the date range) writes no record, as a
// record the reader cannot take as a date means no date.
TEST(FieldsData, DateOutsideTheRangeWritesNothing) {
  for (const double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         1e300, -1e300, MaxDateTimeValue, MinDateTimeValue - 1}) {
    TFieldsDataWriter w;
    w.AddDate(15, d);
    EXPECT_TRUE(w.Data().isEmpty()) << d;
  }
  TFieldsDataWriter w;
  w.AddDate(15, MinDateTimeValue);
  w.AddDate(16, MaxDateTimeValue - 0.5);
  EXPECT_EQ(w.Data(), QByteArray("0000000F0007-693593"
                                 "0000001000072958465"));
}

// The split falls at a byte position, also inside a record or a UTF-8 sequence; the joined
// parts read as before.
TEST(FieldsData, SplitAndJoin) {
  TFieldsDataWriter w;
  w.Add(1, QString(2990, u'a'));
  w.Add(2, QStringLiteral("äöü"));
  const QByteArray data = w.Data();
  ASSERT_EQ(data.size(), 12 + 2990 + 12 + 6);
  const auto [a, b] = SplitFieldsData(data, ContactFieldsDataSplit);
  EXPECT_EQ(a.size(), 3000);
  EXPECT_EQ(b, data.mid(3000));
  EXPECT_EQ(Parse(a + b), Parse(data));
  EXPECT_TRUE(SplitFieldsData(QByteArray("0000"), ToDoFieldsDataSplit).second.isEmpty());
}

// Damaged strings never raise: bad digits count as 0, a length past the end takes what is
// left, a short tail is read as what it is.
TEST(FieldsData, MalformedStrings) {
  struct Case {
    const char* Name;
    QByteArray Data;
    TRecords Expected;
  };
  const std::vector<Case> cases = {
      {"length past the end", QByteArray("0000000100A0Hello"), {{1, "Hello"}}},
      {"bad hex in the id", QByteArray("00zz01000002ab000000020001c"), {{0x0100, "ab"}, {2, "c"}}},
      {"bad hex in the length reads 0", QByteArray("00000001zzzz000000020001c"), {{1, ""}, {2, "c"}}},
      {"short tail", QByteArray("000000010001a0000"), {{1, "a"}, {0, ""}}},
      {"header cut", QByteArray("0000000100"), {{1, ""}}},
      {"empty", QByteArray(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.Data), c.Expected) << c.Name;
}

// A value longer than the 4-digit length can hold is cut to whole characters that fit, so the
// record stays readable and the next one is still found.
TEST(FieldsData, OverlongValueIsCutToWholeCharacters) {
  TFieldsDataWriter w;
  w.Add(1, QString(40000, QChar(0x00E9)));  // 80000 bytes of UTF-8
  w.Add(2, QStringLiteral("next"));
  const TRecords r = Parse(w.Data());
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].second.size(), 65534);
  EXPECT_EQ(QString::fromUtf8(r[0].second), QString(32767, QChar(0x00E9)));
  EXPECT_EQ(r[1], std::make_pair(int32_t(2), QByteArray("next")));
  EXPECT_EQ(w.Data().mid(8, 4), QByteArray("FFFE"));
}
