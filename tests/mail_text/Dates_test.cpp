// Header dates: RFC 5322 with its obsolete forms and broken input, local time by the rules of
// each date's year, and the dates of Received headers.
#include <gtest/gtest.h>

#include "support/TestZone.h"
#include "mail/Headers.h"
#include "mail/MimeHeaders.h"

TEST(Dates, ParseToUTC) {
  struct TCase {
    const char* Text;
    TDateTime UTC;
  } cases[] = {
      {"Tue, 1 Jul 2003 10:52:37 +0200", DT(2003, 7, 1, 8, 52, 37)},
      {"1 Jul 2003 10:52:37 +0200", DT(2003, 7, 1, 8, 52, 37)},
      {"Tue, 01 Jul 2003 10:52 -0500", DT(2003, 7, 1, 15, 52)},
      {"  Tue,   1 Jul 2003   10:52:37   +0000  ", DT(2003, 7, 1, 10, 52, 37)},
      {"1 jul 2003 10:52:37 +02:00", DT(2003, 7, 1, 8, 52, 37)},
      {"1 July 2003 10:52:37 UT", DT(2003, 7, 1, 10, 52, 37)},
      {"1 Sept 2003 10:52:37 Z", DT(2003, 9, 1, 10, 52, 37)},
      {"1 Jul 2003 10:52:37+0200", DT(2003, 7, 1, 8, 52, 37)},
      {"1 Jul 2003 10:52:37 GMT+0200", DT(2003, 7, 1, 8, 52, 37)},
      {"1 Jul 2003 10:52:37.123 +0000", DT(2003, 7, 1, 10, 52, 37)},
      {"1 Jul 2003 10:52:60 +0000", DT(2003, 7, 1, 10, 52, 59)},  // leap second
      // Comments go, wherever they stand; a named zone gives way to a numeric one.
      {"1 Jul 2003 10:52:37 +0200 (CEST)", DT(2003, 7, 1, 8, 52, 37)},
      {"1 Jul 2003 (a (nested) comment) 10:52:37 EST +0200", DT(2003, 7, 1, 8, 52, 37)},
      // Obsolete forms: two- and three-digit years, US zones, RFC 850, asctime, AM/PM.
      {"Tue, 1 Jul 03 10:52:37 GMT", DT(2003, 7, 1, 10, 52, 37)},
      {"Thu, 1 Jan 70 00:00:00 +0000", DT(1970, 1, 1)},
      {"Sat, 1 Jan 49 12:00:00 +0000", DT(2049, 1, 1, 12)},
      {"Tue, 1 Jul 103 10:00:00 EST", DT(2003, 7, 1, 15)},
      {"Tue, 1 Jul 2003 10:00:00 PDT", DT(2003, 7, 1, 17)},
      {"Tuesday, 01-Jul-03 10:52:37 MDT", DT(2003, 7, 1, 16, 52, 37)},
      {"Tue Jul  1 10:52:37 2003", DT(2003, 7, 1, 10, 52, 37)},
      {"1 Jul 2003 10:52:37 PM +0000", DT(2003, 7, 1, 22, 52, 37)},
      {"1 Jul 2003 12:05:00 AM +0000", DT(2003, 7, 1, 0, 5)},
      // Without a time it is midnight; an unknown zone word or an offset beyond 14 hours is none.
      {"1 Jul 2003", DT(2003, 7, 1)},
      {"1 Jul 2003 10:52:37 XYZ", DT(2003, 7, 1, 10, 52, 37)},
      {"1 Jul 2003 10:52:37 +9999", DT(2003, 7, 1, 10, 52, 37)},
      {"31 Dec 2003 23:30:00 -0100", DT(2004, 1, 1, 0, 30)},
  };
  for (const TCase& c : cases) {
    TDateTime utc;
    ASSERT_TRUE(ParseInternetDate(QString::fromLatin1(c.Text), utc)) << c.Text;
    EXPECT_DATE(utc, c.UTC) << c.Text;
  }
}

TEST(Dates, BrokenDatesAreNoDates) {
  const char* cases[] = {"", "garbage", "31 Feb 2003 10:00:00 +0000", "1 Foo 2003 10:00:00", "1 Jul 10:00:00 +0000",
                         "1 Jul 2003 25:00:00", "1 Jul 2003 10:61:00", "Jul 2003", "1 Jul 2003 10:x:00",
                         "32 Jul 2003", "1 Jul 2003 1:2:3:4", "(1 Jul 2003)", "Mon, 32 Foo 20x3 99:99:99 +9999"};
  for (const char* c : cases) {
    TDateTime utc(1.0);
    EXPECT_FALSE(ParseInternetDate(QString::fromLatin1(c), utc)) << c;
    EXPECT_TRUE(utc.IsZero()) << c;
  }
}

// Local time takes the offset of the date's own season.
TEST(Dates, InternetDateToLocalTime) {
  TZoneScope zone("Europe/Berlin");
  EXPECT_DATE(StrInternetToLocalDateTime(QStringLiteral("Tue, 1 Jul 2003 10:52:37 +0000")), DT(2003, 7, 1, 12, 52, 37));
  EXPECT_DATE(StrInternetToLocalDateTime(QStringLiteral("Wed, 1 Jan 2003 10:00:00 +0000")), DT(2003, 1, 1, 11));
  // The text after the first comma fails here, so the whole text is read.
  EXPECT_DATE(StrInternetToLocalDateTime(QStringLiteral("1 Jan 2003 10:00:00 +0000 (Wed, CET)")), DT(2003, 1, 1, 11));
  EXPECT_TRUE(StrInternetToLocalDateTime(QStringLiteral("no date, really")).IsZero());
  EXPECT_TRUE(StrInternetToLocalDateTime(QString()).IsZero());
}

TEST(Dates, ReceivedHeaderDates) {
  TZoneScope zone("Europe/Berlin");
  struct TCase {
    const char* Value;
    TDateTime Local;
  } cases[] = {
      {"from a by b; Tue, 1 Jul 2003 10:00:00 +0000", DT(2003, 7, 1, 12)},
      // After the last semicolon, also when comments hold semicolons.
      {"from a (x; y) by b; id 5; Tue, 1 Jul 2003 10:00:00 +0000", DT(2003, 7, 1, 12)},
      // No semicolon: from three characters before the first month found.
      {"from mail by host id 123 Tue, 1 Jul 2003 10:00:00 +0000", DT(2003, 7, 1, 12)},
      {"by relay id 9 Mon, 3 Mar 2008 11:59:00 +0000", DT(2008, 3, 3, 12, 59)},
      // "May" is looked for before "Jun" and found in a host name; the date is read all the same.
      {"by Mayfield.example 5 Jun 2004 10:00:00 +0000", DT(2004, 6, 5, 12)},
      {"Jul 1 2003 10:00:00 +0000", DT(2003, 7, 1, 12)},
      {"from a by b", TDateTime()},
      {"from a by b;", TDateTime()},
  };
  for (const TCase& c : cases) EXPECT_DATE(HeaderStrToDateTime(QString::fromLatin1(c.Value)), c.Local) << c.Value;
}

// Created from Date; Sent from the first hop (the last Received), Received from the final
// delivery (the first); a missing or early Date falls back to Sent, Received, then now.
TEST(Dates, SourceDates) {
  TZoneScope zone("UTC");
  SetNowSource([] { return DT(2024, 5, 6, 7, 8, 9); });
  const TDateTime kept = DT(1999, 9, 9);  // Sent from before the parse
  struct TCase {
    const char* Source;
    TDateTime SentBefore;
    TDateTime Created, Sent, Received;
  } cases[] = {
      {"Date: Tue, 1 Jul 2003 10:00:00 +0000\r\n"
       "Received: by final; Tue, 1 Jul 2003 10:02:00 +0000\r\n"
       "Received: by middle; Tue, 1 Jul 2003 10:01:00 +0000\r\n"
       "Received: from first hop; Tue, 1 Jul 2003 10:00:30 +0000\r\n",
       kept, DT(2003, 7, 1, 10), DT(2003, 7, 1, 10, 0, 30), DT(2003, 7, 1, 10, 2)},
      {"Received: by final;\r\n Tue, 1 Jul 2003 10:02:00 +0000\r\n"
       "Received: from first hop; Tue, 1 Jul 2003 10:00:30 +0000\r\n",
       kept, DT(2003, 7, 1, 10, 0, 30), DT(2003, 7, 1, 10, 0, 30), DT(2003, 7, 1, 10, 2)},
      {"Date: Thu, 1 Jan 1970 00:00:00 +0000\r\nReceived: by final; Tue, 1 Jul 2003 10:02:00 +0000\r\n",
       kept, DT(2003, 7, 1, 10, 2), DT(2003, 7, 1, 10, 2), DT(2003, 7, 1, 10, 2)},
      // Without Received headers Sent keeps its value and stands in for a missing Date.
      {"Date: broken\r\nSubject: x\r\n", kept, kept, kept, TDateTime()},
      {"Date: broken\r\nSubject: x\r\n", TDateTime(), DT(2024, 5, 6, 7, 8, 9), TDateTime(), TDateTime()},
      // Only "Received: " written exactly counts.
      {"received: by final; Tue, 1 Jul 2003 10:02:00 +0000\r\n", TDateTime(), DT(2024, 5, 6, 7, 8, 9),
       TDateTime(), TDateTime()},
      // Received headers without a date: Sent becomes 0 as well.
      {"Received: no date at all\r\n", kept, DT(2024, 5, 6, 7, 8, 9), TDateTime(), TDateTime()},
  };
  for (const TCase& c : cases) {
    TRawByteStringList headers;
    headers.SetText(c.Source);
    TDateTime created, sent = c.SentBefore, received = DT(1999, 9, 9);
    SourceDates(headers, created, sent, received);
    EXPECT_DATE(created, c.Created) << c.Source;
    EXPECT_DATE(sent, c.Sent) << c.Source;
    EXPECT_DATE(received, c.Received) << c.Source;
  }
  SetNowSource(nullptr);
}
