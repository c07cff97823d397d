/*
 * Checks the bit layout of item ids, the random generator behind them, the text tables indexed by
 * kind, and the conversion of contact dates. The generator keeps one state that outlives a test,
 * so tests that draw numbers set it first and get the same sequence on every run. The date test
 * likewise borrows the shared format settings and puts them back.
 */
#include <gtest/gtest.h>

#include "foundation/QIROUtils.h"
#include "model/core/ContactDates.h"
#include "model/core/ItemTypes.h"

// Every kind's new id carries the kind where GetItemType reads it back.
TEST(ItemTypes, CreatedIdsCarryTheirKind) {
  SetRandom64State(12345);
  for (int k = 0; k < ItemTypeCount; ++k) {
    for (int i = 0; i < 200; ++i) {
      const int64_t id = CreateID(static_cast<TItemType>(k));
      ASSERT_GT(id, 0);
      ASSERT_EQ(GetItemType(id), k) << "kind " << k << " id " << id;
      // Short kinds sit in bits 24 to 31 of an id below 2^32, the others in the top byte, bits 56
      // to 63.
      if (IsShortIDType(k)) {
        ASSERT_LT(id, int64_t(1) << 32);
        ASSERT_EQ((id >> 24) & 0xFF, k);
      } else {
        ASSERT_EQ(static_cast<uint64_t>(id) >> 56, uint64_t(k));
      }
    }
  }
}

TEST(ItemTypes, GetItemTypeOfForeignIds) {
  EXPECT_EQ(GetItemType(int64_t(5) << 24), itContact);     // short layout, not a short kind
  EXPECT_EQ(GetItemType(int64_t(17) << 24 | 99), itCalendar);
  EXPECT_EQ(GetItemType(int64_t(18) << 56), itContact);    // beyond the last kind
  EXPECT_EQ(GetItemType(int64_t(0x7F) << 56), itContact);
  // The top byte of -1 is 0xFF, which is no kind, so it falls back like 0x7F above.
  EXPECT_EQ(GetItemType(-1), itContact);
  EXPECT_EQ(GetItemType(0), itContact);
  EXPECT_EQ(GetItemType(int64_t(2) << 56 | 7), itNote);
}

// The generator is the MMIX linear congruential step; the drawn value is the new state
// scaled to the range.
TEST(ItemTypes, GeneratorStepAndRanges) {
  SetRandom64State(1);
  // Unsigned arithmetic wraps modulo 2^64, as the generator's step does.
  const uint64_t next = 1ULL * 0x5851F42D4C957F2DULL + 1ULL;
  const int64_t r = Random64(uint64_t(1) << 31);
  EXPECT_EQ(Random64State(), next);
  // Scaling by 2^31 and dividing by 2^64 leaves the top 31 bits of the state, hence the shift by
  // 33.
  EXPECT_EQ(r, static_cast<int64_t>(next >> 33));
  SetRandom64State(~uint64_t(0));
  for (int i = 0; i < 10000; ++i) {
    const int32_t v = GetRandInt();
    ASSERT_GE(v, 0);
    const int64_t w = GetRandInt64();
    ASSERT_GE(w, 0);
    ASSERT_LT(w, INT64_MAX);
  }
  SetRandom64State(77);
  const long double f = Random64();
  EXPECT_GE(f, 0.0L);
  EXPECT_LT(f, 1.0L);
}

TEST(ItemTypes, CreateIDWithMinimum) {
  SetRandom64State(42);
  for (int i = 0; i < 1000; ++i) ASSERT_GE(CreateID(int32_t(100)), 100);
  // A minimum above almost every draw still ends, and a minimum of 0 takes the first draw.
  SetRandom64State(42);
  const int32_t first = GetRandInt();
  // The same state again makes CreateID see the draw just stored in first.
  SetRandom64State(42);
  EXPECT_EQ(CreateID(int32_t(0)), first);
  EXPECT_GE(CreateID(int32_t(2000000000)), 2000000000);
}

TEST(ItemTypes, TablesHaveTheirCells) {
  EXPECT_STREQ(ItemLinkTypes[itPassGroup], "passwords");
  EXPECT_STREQ(ItemEditViews[itCalendar], "CalendarEditView");
  EXPECT_STREQ(ItemIDFields[itSMTPServer], "idServer");
  EXPECT_STREQ(ItemParentFields[itNoteTab], "idNote");
  EXPECT_STREQ(ItemLoadViews[itMessage], "MessageView M");
  EXPECT_STREQ(ItemFullViews[itAnchor], "AnchorFullView");
  EXPECT_STREQ(ItemHistViews[itPassEntry], "HistPassEntryView");
  // An empty string, not a null pointer: EXPECT_STREQ tells the two apart.
  EXPECT_STREQ(ItemHistViews[itAttachment], "");
  EXPECT_STREQ(ItemLoadFields[itAnchor], "idAnchor,idParent,Name,ItemNo");
  EXPECT_STREQ(ItemHistLoadFields[itNoteTab],
               "idNoteTab,LastChanged,Name,Text,FormatedText,0,Color,0,idEditor,ReadAccess,WriteAccess,Text2,"
               "BackColor,null");
  // History load columns mirror the load columns one for one where both exist.
  for (int k : {itNote, itNoteTab, itPassEntry}) {
    EXPECT_EQ(QString(ItemLoadFields[k]).count(u','), QString(ItemHistLoadFields[k]).count(u',')) << k;
  }
}

TEST(ContactDates, DayAndMonthWithoutYear) {
  // Only EXPECT checks follow, so a failed one still reaches the line that restores these
  // settings.
  const TFormatSettings saved = FormatSettings;
  FormatSettings.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
  EXPECT_EQ(StrToContactDate(QStringLiteral("12.5")), EncodeDateTime(1900, 5, 12));
  // February has no day 31, so the result is the empty date.
  EXPECT_EQ(StrToContactDate(QStringLiteral("31/2")), TDateTime());
  EXPECT_EQ(StrToContactDate(QStringLiteral("x")), TDateTime());
  EXPECT_EQ(FormatContactDate(TDateTime()), QString());
  EXPECT_EQ(FormatContactDate(EncodeDateTime(2001, 2, 3)), QStringLiteral("03.02.2001"));
  FormatSettings.ShortDateFormat = QStringLiteral("M/d/yyyy");
  // The month now comes first: the text read as 12 May above becomes 5 December.
  EXPECT_EQ(StrToContactDate(QStringLiteral("12.5")), EncodeDateTime(1900, 12, 5));
  FormatSettings = saved;
}
