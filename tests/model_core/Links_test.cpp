#include <gtest/gtest.h>

#include "model/core/Links.h"

namespace {
const QString kDB = QStringLiteral("C:\\Data\\My.qiro");
}

TEST(Links, BuildAndParseFullLink) {
  const QString link = GetItemLink(kDB, itNote, 0, 42);
  EXPECT_EQ(link, QStringLiteral("qiro://C:\\Data\\My.qiro/notes/42"));
  EXPECT_EQ(URLExtactDatabaseName(link), kDB);
  // Positions count from 1: 7 characters of scheme, 15 of database name and a slash put the kind
  // word at 24.
  EXPECT_EQ(URLGetPosItemTypeStr(link), 24);
  EXPECT_EQ(URLExtactItemType(link), itNote);
  EXPECT_EQ(URLExtactItemID(link), 42);
  EXPECT_EQ(URLExtactParams(link), QString());
}

TEST(Links, TabAndAnchorLinksCarryTheirParameters) {
  // A tab link names the parent note as its item and carries the tab's own id, 7, as the
  // parameter.
  const QString tab = GetItemLink(kDB, itNoteTab, 42, 7);
  EXPECT_EQ(tab, QStringLiteral("qiro://C:\\Data\\My.qiro/notes/42/7"));
  EXPECT_EQ(URLExtactItemID(tab), 42);
  EXPECT_EQ(URLExtactParams(tab), QStringLiteral("7"));
  const QString anchor = GetAnchorLink(kDB, 42, 7, 268435461);
  EXPECT_EQ(URLExtactParams(anchor), QStringLiteral("7"));
  EXPECT_EQ(URLExtactParams2(anchor), QStringLiteral("268435461"));
}

// Links are stored short when they point into the owner's database and full otherwise; the
// short form reads back to the same parts and is completed to the full link.
TEST(Links, ShortAndFullForms) {
  // This id does not fit in 32 bits, so a narrower type anywhere on the way would change it.
  const QString mine = GetItemLink(kDB, itContact, 0, 123456789012345LL);
  const QString shortForm = LinkToShortLink(mine, kDB);
  EXPECT_EQ(shortForm, QStringLiteral("/contacts/123456789012345"));
  EXPECT_EQ(URLExtactDatabaseName(shortForm), QString());
  EXPECT_EQ(URLGetPosItemTypeStr(shortForm), 2);
  EXPECT_EQ(URLExtactItemType(shortForm), itContact);
  EXPECT_EQ(URLExtactItemID(shortForm), 123456789012345LL);
  EXPECT_EQ(ShortLinkToLink(shortForm, kDB), mine);

  // Another database, and the same one written with "/" and other letter case.
  const QString other = GetItemLink(QStringLiteral("D:\\Other.qiro"), itTask, 0, 5);
  EXPECT_EQ(LinkToShortLink(other, kDB), other);
  const QString sameDB = QStringLiteral("qiro://c:/data/MY.QIRO/tasks/5");
  EXPECT_TRUE(IsURLInDB(sameDB, kDB));
  EXPECT_EQ(LinkToShortLink(sameDB, kDB), QStringLiteral("/tasks/5"));
  // An empty owner name matches no database.
  EXPECT_FALSE(IsURLInDB(sameDB, QString()));
  // A server database name with "/" in its path.
  const QString server = QStringLiteral("srv:/var/db/x.qiro");
  // The slashes inside the server path must not be taken for the start of the kind word.
  EXPECT_EQ(LinkToShortLink(GetItemLink(server, itToDo, 0, 9), server), QStringLiteral("/todos/9"));
}

TEST(Links, ParserEdgeCases) {
  // Type -1 stands for an unrecognised kind word and id 0 for a missing or non-numeric id. The two
  // are read independently: "/Contacts/1" fails on its capital letter but still yields id 1.
  struct Case {
    QString url;
    int type;
    int64_t id;
  } cases[] = {
      {QString(), -1, 0},
      {QStringLiteral("/notes/42"), itNote, 42},
      {QStringLiteral("/Contacts/1"), -1, 1},
      {QStringLiteral("/mails/x"), itMessage, 0},
      {QStringLiteral("/passwords"), itPassEntry, 0},
      {QStringLiteral("qiro://a.qiro//17"), -1, 17},
      {QStringLiteral("notes/3"), itNote, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URLExtactItemType(c.url), c.type) << c.url.toStdString();
    EXPECT_EQ(URLExtactItemID(c.url), c.id) << c.url.toStdString();
  }
  EXPECT_EQ(URLGetPosItemTypeStr(QString()), 1);
  // The calendar kind has no link word, so its segment stays empty; a link of this shape parses to
  // type -1 in the table above.
  EXPECT_EQ(GetItemLink(kDB, itCalendar, 0, 5), QStringLiteral("qiro://C:\\Data\\My.qiro//5"));
  EXPECT_TRUE(IsQIROURL(QStringLiteral("QIRO://x")));
  EXPECT_FALSE(IsQIROURL(QStringLiteral("http://x")));
  EXPECT_TRUE(IsFileLink(QStringLiteral("C:\\x")));
  // Network paths count as file links too, though they have no drive letter.
  EXPECT_TRUE(IsFileLink(QStringLiteral("\\\\server\\share")));
  EXPECT_FALSE(IsFileLink(QStringLiteral("http://x")));
}
