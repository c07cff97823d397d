#include <QSet>

#include "database/UpgradeConversions.h"
#include "foundation/TimeZones.h"
#include "upgrade/UpgradeFixture.h"

namespace {

class TConversionsTest : public TUpgradeTest {
 protected:
  void SetUp() override {
    TUpgradeTest::SetUp();
    FFile = Template();
    ASSERT_TRUE(FDB.Open(FFile, "SYSDBA", LocalAdminPassword, QString()));
  }
  void TearDown() override { FDB.Close(); }

  // A message with its headers stored as the program stores them (a zlib stream); Raw stores
  // the bytes as they are.
  void AddMessage(int64_t id, int32_t folder, int minute, const QByteArray& headers, bool raw = false) {
    FDB.StartTransaction(1);
    TSQLRef q = FDB.PrepareWriteSQL(
        1, QStringLiteral("insert into Messages (idMessage,idFolder,Created,Headers) values(:P0,:P1,:P2,:P3)"));
    q->Params(0).SetInt64(id);
    q->Params(1).SetInt64(folder);
    q->Params(2).SetDateTime(TDateTime(45000.0 + minute / 1440.0));
    q->Params(3).SetBlob(raw ? headers : qCompress(headers).mid(4));
    q->ExecQuery();
    FDB.CommitTransaction(1);
  }
  void AddCalendar() {
    FDB.ExecSQLStrings(1,
                       "insert into Calendars (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,Color) "
                       "values (1,1,-1,-1,'1.1.1',0)",
                       false, false);
  }
  QString Str(const QString& sql) { return FDB.ReadFieldAsString(sql); }
  int64_t Int(const QString& sql) { return FDB.ReadFieldAsInt64(sql); }

  QString FFile;
  TDatabase FDB;
};

}  // namespace

// Parents come from In-Reply-To, then the references from the last, then the first message of
// the same thread, each among the messages read before in the same folder; addresses are stored
// once each, lower-cased, with the first type found; a damaged header blob gives empty fields.
TEST_F(TConversionsTest, ThreadingRebuildFindsParentsAndAddresses) {
  FDB.ExecSQLStrings(1,
                     "insert into MailAccounts (idAccount,Name) values (1,'a');"
                     "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');"
                     "insert into MailFolders (idFolder,idParent,idAccount,Name) values (11,0,1,'Other');"
                     "insert into MailFolders (idFolder,idParent,idAccount,Name) values (12,0,1,'Empty');",
                     false, false);
  AddMessage(1, 10, 1, "Message-ID: <a@x>\r\nFrom: Ann <Ann@X.com>\r\nTo: b@y.com\r\nCc: B@Y.com, c@y.com\r\n");
  AddMessage(2, 10, 2, "Message-ID: <b@x>\r\nIn-Reply-To: <a@x>\r\n");
  // The reference equal to In-Reply-To is dropped: the thread id is the remaining one.
  AddMessage(3, 10, 3, "Message-ID: <c@x>\r\nIn-Reply-To: <gone@x>\r\nReferences: <a@x> <gone@x>\r\n");
  // Nothing known: parent 0; the thread id root@x is first used here.
  AddMessage(4, 10, 4, "Message-ID: <d@x>\r\nIn-Reply-To: <gone1@x>\r\nReferences: <root@x> <gone1@x>\r\n");
  // Only the thread is known: its first message.
  AddMessage(5, 10, 5, "Message-ID: <e@x>\r\nIn-Reply-To: <gone2@x>\r\nReferences: <root@x>,<gone2@x>\r\n");
  AddMessage(6, 10, 6, QByteArray("\x78\x9c garbage", 10), true);
  // Another folder does not see the messages of the first.
  AddMessage(7, 11, 7, "Message-ID: <f@x>\r\nIn-Reply-To: <a@x>\r\n");

  RebuildMessageThreading(FDB);

  struct TExpected {
    int64_t Id;
    const char* MessageId;
    const char* Thread;
    int64_t Parent;
  };
  const TExpected expected[] = {{1, "a@x", "", 0},      {2, "b@x", "a@x", 1},    {3, "c@x", "a@x", 1},
                                {4, "d@x", "root@x", 0}, {5, "e@x", "root@x", 4}, {6, "", "", 0},
                                {7, "f@x", "a@x", 0}};
  for (const TExpected& e : expected) {
    SCOPED_TRACE(e.Id);
    EXPECT_EQ(Str(QStringLiteral("select idMessageStr from Messages where idMessage=%1").arg(e.Id)), e.MessageId);
    EXPECT_EQ(Str(QStringLiteral("select idThread from Messages where idMessage=%1").arg(e.Id)), e.Thread);
    EXPECT_EQ(Int(QStringLiteral("select idParent from Messages where idMessage=%1").arg(e.Id)), e.Parent);
  }
  EXPECT_EQ(Int("select count(*) from MessageEmails"), 3);
  EXPECT_EQ(Int("select EmailType from MessageEmails where idMessage=1 and Email='ann@x.com'"), 0);
  EXPECT_EQ(Int("select EmailType from MessageEmails where idMessage=1 and Email='b@y.com'"), 1);
  EXPECT_EQ(Int("select EmailType from MessageEmails where idMessage=1 and Email='c@y.com'"), 2);
  // The trigger and indexes switched off for the rebuild are on again.
  EXPECT_EQ(Int("select count(*) from rdb$indices where rdb$index_inactive=1"), 0);
  EXPECT_EQ(Int("select count(*) from rdb$triggers where rdb$trigger_inactive=1"), 0);
  EXPECT_GE(UI.Count(TFrontendCall::StatusShow), 1);
}

// 8-bit ids keep their bytes, as the message model writes and looks them up (ANSI code page),
// and a header blob that would inflate past the limit is taken as damaged, not read whole.
TEST_F(TConversionsTest, ThreadingRebuildKeepsEightBitIdsAndBoundsInflation) {
  FDB.ExecSQLStrings(1,
                     "insert into MailAccounts (idAccount,Name) values (1,'a');"
                     "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');",
                     false, false);
  AddMessage(1, 10, 1, "Message-ID: <\xe9t\xe9@x>\r\n");
  AddMessage(2, 10, 2, "Message-ID: <b@x>\r\nIn-Reply-To: <\xe9t\xe9@x>\r\n");
  // 2 MB of headers: beyond the lowered limit of 1 MB.
  AddMessage(3, 10, 3, "Message-ID: <big@x>\r\nX-Pad: " + QByteArray(2 << 20, 'a') + "\r\n");
  SetUpgradeInflateLimit(1 << 20);
  RebuildMessageThreading(FDB);
  SetUpgradeInflateLimit(0);

  const auto bytes = [this](const char* sql) {
    TSQLRef q = FDB.ExecReadSQL(QLatin1String(sql));
    return q->Field(0).AsByteArray();
  };
  EXPECT_EQ(bytes("select idMessageStr from Messages where idMessage=1"), QByteArray("\xe9t\xe9@x"));
  EXPECT_EQ(bytes("select idThread from Messages where idMessage=2"), QByteArray("\xe9t\xe9@x"));
  EXPECT_EQ(Int("select idParent from Messages where idMessage=2"), 1);
  EXPECT_EQ(Str("select idMessageStr from Messages where idMessage=3"), QString());
}

// The rebuild threads as the message model does: an id holding a comma is one id, unbracketed
// references separated by a tab are two, ids written without blanks between them each count,
// and In-Reply-To gives its first id.
TEST_F(TConversionsTest, ThreadingRebuildReadsIdsAsTheMessageModel) {
  FDB.ExecSQLStrings(1,
                     "insert into MailAccounts (idAccount,Name) values (1,'a');"
                     "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');",
                     false, false);
  AddMessage(1, 10, 1, "Message-ID: <a,1@x>\r\n");
  AddMessage(2, 10, 2, "Message-ID: <b@x>\r\nIn-Reply-To: <gone@x>\r\nReferences: <a,1@x> <gone@x>\r\n");
  AddMessage(3, 10, 3, "Message-ID: <c@x>\r\nReferences: r1@x\tb@x\r\n");
  AddMessage(4, 10, 4, "Message-ID: <d@x>\r\nReferences: <a,1@x><c@x>\r\n");
  AddMessage(5, 10, 5, "Message-ID: <e@x>\r\nIn-Reply-To: <d@x><b@x>\r\n");

  RebuildMessageThreading(FDB);

  struct TExpected {
    int64_t Id;
    const char* Thread;
    int64_t Parent;
  };
  const TExpected expected[] = {{1, "", 0}, {2, "a,1@x", 1}, {3, "r1@x", 2}, {4, "a,1@x", 3}, {5, "d@x", 4}};
  for (const TExpected& e : expected) {
    SCOPED_TRACE(e.Id);
    EXPECT_EQ(Str(QStringLiteral("select idThread from Messages where idMessage=%1").arg(e.Id)), e.Thread);
    EXPECT_EQ(Int(QStringLiteral("select idParent from Messages where idMessage=%1").arg(e.Id)), e.Parent);
  }
  EXPECT_EQ(Str("select idMessageStr from Messages where idMessage=1"), QStringLiteral("a,1@x"));
}

// Without messages nothing runs and no progress is shown.
TEST_F(TConversionsTest, NoMessagesNoProgress) {
  RebuildMessageThreading(FDB);
  EXPECT_EQ(UI.Count(TFrontendCall::StatusShow), 0);
}

// Every active user gets a bit of his own within bits 0 to 31; a 33rd gets none.
TEST_F(TConversionsTest, UserBitsStayWithinTheFirst32AndAreUnique) {
  QString script;
  for (int i = 2; i <= 33; ++i)
    script += QStringLiteral(
                  "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('U%1',0,0,0,1);")
                  .arg(i);
  FDB.ExecSQLStrings(1, script, false, false);
  AssignUserBits(FDB);
  QSet<int64_t> bits;
  int none = 0;
  TSQLRef q = FDB.ExecReadSQL("select UserMask,ReadAccessMask,WriteAccessMask from Users where UserActive>0");
  for (; !q->Eof(); q->Next()) {
    const int64_t bit = q->Field(0).AsInt64();
    EXPECT_EQ(q->Field(1).AsInt64(), bit);
    EXPECT_EQ(q->Field(2).AsInt64(), bit);
    if (bit == 0) {
      ++none;
      continue;
    }
    EXPECT_EQ(bit & (bit - 1), 0);
    EXPECT_LT(bit, int64_t{1} << 32);
    bits.insert(bit);
  }
  q->Close();
  EXPECT_EQ(bits.size(), 32);
  EXPECT_EQ(none, 1);
}

// The note field (99) of field data is escaped, its length rewritten; other fields stay.
TEST_F(TConversionsTest, HtmlConversionOfContactNotesAndTaskTexts) {
  const QByteArray note = "a<b>\xc3\xa9";
  AddCalendar();
  const QByteArray data = "00000001" "0003" "x<y" "00000063" +
                          QByteArray::number(note.size(), 16).toUpper().rightJustified(4, '0') + note;
  FDB.StartTransaction(1);
  TSQLRef q = FDB.PrepareWriteSQL(1, "insert into Contacts (idContact,idAccount,ReadAccess,WriteAccess,FieldsData) values(5,1,-1,-1,:P0)");
  q->Params(0).SetBytes(data);
  q->ExecQuery();
  FDB.ExecSQLStrings(1,
                     "insert into Tasks (idTask,ReadAccess,WriteAccess,Title,Text,Calendar) values "
                     "(7,-1,-1,'1<2','plain',(select first 1 idCalendar from Calendars));",
                     true, false);
  FDB.CommitTransaction(1);

  FDB.StartTransaction(1);
  ConvertTextsToHTML(FDB);
  FDB.CommitTransaction(1);
  const QByteArray converted = "a&lt;b&gt;\xc3\xa9";
  EXPECT_EQ(FDB.ReadFieldAsUTF8String("select FieldsData from Contacts where idContact=5").toUtf8(),
            "00000001" "0003" "x<y" "00000063" "000C" + converted);
  EXPECT_EQ(Str("select Title from Tasks where idTask=7"), "1&lt;2");
  EXPECT_EQ(Str("select Text from Tasks where idTask=7"), "plain");
}

// Dates are converted by the rules of their own date; a missing date stays missing.
TEST_F(TConversionsTest, MessageDatesToUTC) {
  FDB.ExecSQLStrings(1,
                     "insert into MailAccounts (idAccount,Name) values (1,'a');"
                     "insert into MailFolders (idFolder,idParent,idAccount,Name) values (10,0,1,'In');"
                     "insert into Messages (idMessage,idFolder,Created,Received) values (1,10,'2024-07-01 12:00','2024-01-15 08:30');",
                     false, false);
  FDB.StartTransaction(1);
  ConvertMessageDatesToUTC(FDB);
  FDB.CommitTransaction(1);
  EXPECT_EQ(FDB.ReadFieldAsDateTime("select Created from Messages"),
            LocalDateTimeToUTC(EncodeDateTime(2024, 7, 1, 12, 0, 0, 0)));
  EXPECT_EQ(FDB.ReadFieldAsDateTime("select Received from Messages"),
            LocalDateTimeToUTC(EncodeDateTime(2024, 1, 15, 8, 30, 0, 0)));
  EXPECT_EQ(Int("select count(*) from Messages where Sent is null"), 1);
}

// Long texts keep their head in the text column and the rest in the blob; attachment names in
// the ANSI code page become UTF-8; address fields head the ids up to 4 above them.
TEST_F(TConversionsTest, TextSplitsAttachmentNamesAndAddressParents) {
  AddCalendar();
  const QString text = QString(3000, QLatin1Char('a')) + QStringLiteral("tail");
  FDB.StartTransaction(1);
  TSQLRef q = FDB.PrepareWriteSQL(
      1, "insert into Tasks (idTask,ReadAccess,WriteAccess,Text2,Calendar) values "
         "(7,-1,-1,:P0,(select first 1 idCalendar from Calendars))");
  q->Params(0).SetBytes(text.toLatin1());
  q->ExecQuery();
  q = FDB.PrepareWriteSQL(1, "insert into Attachments (idAttachment,idParent,FileName) values (3,7,:P0)");
  q->Params(0).SetBytes("\xe9t\xe9.txt");
  q->ExecQuery();
  q = FDB.PrepareWriteSQL(1, "insert into Attachments (idAttachment,idParent,FileName) values (4,7,:P0)");
  q->Params(0).SetBytes("plain.txt");
  q->ExecQuery();
  FDB.ExecSQLStrings(1,
                     "update ContactFields set FieldType=0 where FieldType=7;"
                     "update ContactFields set FieldType=7 where idField in (6,8,10,11,19);",
                     true, false);
  FDB.CommitTransaction(1);

  FDB.StartTransaction(1);
  SplitLongTexts(FDB);
  ConvertAttachmentNames(FDB);
  SetAddressFieldParents(FDB);
  FDB.CommitTransaction(1);
  // The head ends where the 2000-byte text column of tasks does: nothing is cut off.
  EXPECT_EQ(Str("select Text from Tasks where idTask=7"), QString(2000, QLatin1Char('a')));
  EXPECT_EQ(Str("select Text2 from Tasks where idTask=7"), QString(1000, QLatin1Char('a')) + "tail");
  EXPECT_EQ(FDB.ReadFieldAsUTF8String("select FileName from Attachments where idAttachment=3"),
            QString::fromUtf8("\xc3\xa9t\xc3\xa9.txt"));
  EXPECT_EQ(Str("select FileName from Attachments where idAttachment=4"), "plain.txt");
  const std::pair<int, int> parents[] = {{6, 6}, {8, 6}, {10, 6}, {11, 11}, {19, 19}};
  for (const auto& [id, parent] : parents)
    EXPECT_EQ(Int(QStringLiteral("select idParent from ContactFields where idField=%1").arg(id)), parent) << id;
}
