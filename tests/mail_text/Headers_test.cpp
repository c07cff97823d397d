// Header routines: values and unfolding, brackets, parameters, addresses, delimited text,
// priority, threading ids and IMAP flags.
#include <gtest/gtest.h>

#include "mail/Headers.h"
#include "Bytes.h"

namespace {

// Loads the text into the caller's list and returns that same list, so the call can stand inside
// another call's arguments, as in the Priority test. The list stays the caller's and has to
// outlive every use of the returned reference.
TRawByteStringList& Lines(TRawByteStringList& l, const QByteArray& text) {
  l.SetText(text);
  return l;
}

}  // namespace

TEST(Headers, GetHeaderValueUnfolds) {
  TRawByteStringList l;
  // Rows of the table refer to these lines by zero-based index: 0 is Received, 2 SUBJECT, 5
  // X-Empty, 8 To, 9 the empty line, 10 and 11 the body. Adding or removing a line shifts the
  // Start values 3 and 11 used below.
  Lines(l,
        "Received: from a\r\n"
        "\tby b; Tue, 1 Jul 2003 10:00:00 +0000\r\n"
        "SUBJECT:   Hello\r\n"
        "  world  \r\n"
        "\tagain\r\n"
        "X-Empty:\r\n"
        " folded-after-empty\r\n"
        "X-Tricky-Subject: no\r\n"
        "To:a@b\r\n"
        "\r\n"
        "Subject: in the body\r\n"
        "Body: too\r\n");
  struct TCase {
    const char* Name;
    // Index of the line where the search begins. A negative index reads like 0, and one past the
    // end gives an empty value.
    int Start;
    QByteArray Value;
  } cases[] = {
      {"subject", 0, "Hello world again"},
      {"Subject", 3, ""},  // from line 3 on the header block has no Subject line
      {"x-empty", 0, "folded-after-empty"},
      {"Received", 0, "from a by b; Tue, 1 Jul 2003 10:00:00 +0000"},
      {"to", 0, "a@b"},
      {"Subj", 0, ""},
      {"Body", 0, ""},  // stops at the first empty line
      {"Missing", 0, ""},
      {"Subject", 99, ""},
      {"Subject", -5, "Hello world again"},
  };
  for (const TCase& c : cases) EXPECT_EQ(GetHeaderValue(c.Name, l, c.Start), c.Value) << c.Name << " " << c.Start;
  EXPECT_EQ(GetHeaderValue("Body", l, 11), QByteArray("too"));  // a start inside the body reads from there
}

TEST(Headers, GetHeaderValuesCollectsEveryLine) {
  TRawByteStringList l;
  Lines(l,
        "Received: one\r\n"
        " more\r\n"
        "received: two\r\n"
        "Received:three\r\n"
        "Received: four\r\n"
        "\r\n"
        "Received: body\r\n");
  // With true the name has to be written exactly, with a blank after the colon. That leaves out
  // "received: two" for its case and "Received:three" for the missing blank. The line after the
  // empty one belongs to the body and counts in neither mode.
  EXPECT_EQ(GetHeaderValues("Received", l, true), (QList<QByteArray>{"one more", "four"}));
  EXPECT_EQ(GetHeaderValues("Received", l, false), (QList<QByteArray>{"one more", "two", "three", "four"}));
}

TEST(Headers, RemoveBrackets) {
  // At most one bracket goes from each end, and each end is judged by itself, so "<<a>>" keeps its
  // inner pair and "<a" still loses its bracket. Blanks are not skipped: " <a> " has no bracket at
  // either end and stays whole.
  const char* cases[][2] = {{"<a>", "a"}, {"<a", "a"},  {"a>", "a"}, {"<<a>>", "<a>"}, {"<>", ""},
                            {"<", ""},    {">", ""},    {"", ""},    {" <a> ", " <a> "}};
  for (const auto& c : cases) {
    // The QString and QByteArray overloads are held to the same results, so a change to one needs
    // the same change in the other.
    EXPECT_EQ(RemoveBrackets(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
    EXPECT_EQ(RemoveBrackets(QByteArray(c[0])), QByteArray(c[1])) << c[0];
  }
}

TEST(Headers, GetSubValue) {
  // The name is searched for as plain text in any case. Blanks and tabs around the equals sign are
  // skipped, while a blank before the closing semicolon stays in the value. Only the first equals
  // sign separates, so a boundary may contain more of them. A semicolon ends the value even
  // between quotes, which is why "x;y" gives x.
  const char* cases[][3] = {
      {"text/plain; charset = \"utf-8\"", "charset", "utf-8"},
      {"text/plain; charset=UTF-8; format=flowed", "charset", "UTF-8"},
      {"text/plain; CHARSET=\"Windows-1251\"", "Charset", "Windows-1251"},
      {"text/plain; xcharset=abc", "charset", "abc"},  // found inside a longer word
      {"text/plain", "charset", ""},
      {"multipart/mixed; boundary=\"--=_b=1\"", "boundary", "--=_b=1"},
      {"a; name=\"unterminated", "name", "unterminated"},
      {"a; charset= \"utf-8\"", "charset", "utf-8"},
      {"a; charset\t=\tkoi8-r ;x", "charset", "koi8-r "},  // nothing is trimmed
      {"a; charset=", "charset", ""},
      {"a; name=\"x;y\"", "name", "x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetSubValue(QString::fromLatin1(c[0]), QString::fromLatin1(c[1])), QString::fromLatin1(c[2])) << c[0];
}

TEST(Headers, GetEmail) {
  // The result is the address of the first entry that has one: in " , ; <> , a@b" the empty
  // entries are passed over. A group without members gives an empty text, and the case of the
  // address is kept.
  const char* cases[][2] = {{"John Doe <john@example.com>", "john@example.com"},
                            {"\"Doe, John\" <j@x>, k@y", "j@x"},
                            {"undisclosed-recipients:;", ""},
                            {"", ""},
                            {" , ; <> , a@b", "a@b"},
                            {"a@b (Comment)", "a@b"},
                            {"PGP Key <KEY@Example.COM>", "KEY@Example.COM"}};
  for (const auto& c : cases) EXPECT_EQ(GetEmail(QString::fromLatin1(c[0])), QString::fromLatin1(c[1])) << c[0];
}

TEST(Headers, AddressLists) {
  using L = TEmailAddressList;
  // Reads its arguments as UTF-8, so expected names can be written as byte escapes, such as C3 89
  // for U+00C9.
  auto I = [](const char* name, const char* address) {
    return TEmailAddressItem{QString::fromUtf8(name), QString::fromUtf8(address)};
  };
  struct TCase {
    const char* Text;
    L Items;
  } cases[] = {
      {"a@b", {I("", "a@b")}},
      {"John <j@x>", {I("John", "j@x")}},
      {"\"Doe, John\" <j@x>, k@y", {I("Doe, John", "j@x"), I("", "k@y")}},
      {"j@x (John Doe)", {I("John Doe", "j@x")}},
      {"Friends: a@b, c@d;, e@f", {I("", "a@b"), I("", "c@d"), I("", "e@f")}},
      {"undisclosed-recipients:;", {}},
      {"a@b; c@d", {I("", "a@b"), I("", "c@d")}},
      {"\"Quote \\\"inner\\\"\" <q@x>", {I("Quote \"inner\"", "q@x")}},
      {"<@route,@r2:u@h>", {I("", "u@h")}},
      {"John Doe john@x.com", {I("John Doe", "john@x.com")}},
      {"Broken <unterminated@x", {I("Broken", "unterminated@x")}},
      {"\"Unterminated <broken@x", {I("Unterminated", "broken@x")}},
      {"  John   Smith  <js@x>", {I("John Smith", "js@x")}},
      {"Name Only", {I("", "Name Only")}},
      // Text that only looks like an encoded word ends at its third "?": it hides no separator.
      {"=?x?q?a?b,c@d?=", {I("", "=?x?q?a?b"), I("", "c@d?=")}},
      {"", {}},
      {" , ; ", {}},
  };
  // Whole lists are compared, so an extra, missing or reordered address fails as well as a wrong
  // name.
  for (const TCase& c : cases) EXPECT_EQ(ParseAddressList(QString::fromUtf8(c.Text)), c.Items) << c.Text;

  // Raw values: names are decoded after the split, so an encoded comma keeps one address.
  struct TRawCase {
    QByteArray Raw;
    // The set for raw 8-bit bytes that no encoded word describes: C0 C1 under windows-1251 becomes
    // U+0410 U+0411, expected here as the UTF-8 bytes D0 90 D0 91. With an empty set, the valid
    // UTF-8 of the later rows is read as UTF-8.
    const char* CharSet;
    L Items;
  } raw[] = {
      {"=?utf-8?Q?Doe=2C_John?= <j@x>, \"=?utf-8?B?w4k=?=\" <e@x>", "", {I("Doe, John", "j@x"), I("\xc3\x89", "e@x")}},
      {"=?utf-8?Q?Doe,_John?= <j@x>", "", {I("Doe, John", "j@x")}},
      {B("\xc0\xc1 <a@b>"), "windows-1251", {I("\xd0\x90\xd0\x91", "a@b")}},
      {B("J\xc3\xb6rg <j@x>"), "", {I("J\xc3\xb6rg", "j@x")}},
      // Bytes A0 and 85 inside UTF-8 characters are no blanks.
      {B("\xc3\xa0  \xc3\x85 <a@b>, b@c (\xc3\xa0)"), "", {I("\xc3\xa0 \xc3\x85", "a@b"), I("\xc3\xa0", "b@c")}},
  };
  for (const TRawCase& c : raw)
    EXPECT_EQ(ParseRawAddressList(c.Raw, QString::fromLatin1(c.CharSet)), c.Items) << c.Raw.constData();
}

TEST(Headers, AddressTexts) {
  const TEmailAddressList list = {{QStringLiteral("Doe, Bob"), QStringLiteral("bob@x")},
                                  {QString(), QStringLiteral("carol@x")},
                                  {QStringLiteral("Eve"), QStringLiteral("eve@x")}};
  // The comma forces the quotes; without them the text would read back as two entries. "Eve" needs
  // none and gets none.
  EXPECT_EQ(list[0].Text(), QStringLiteral("\"Doe, Bob\" <bob@x>"));
  EXPECT_EQ(list[1].Text(), QStringLiteral("carol@x"));
  EXPECT_EQ(list[2].Text(), QStringLiteral("Eve <eve@x>"));
  // This text joins the names without quotes and puts the address where a name is empty. "Doe,
  // Bob" therefore looks like two names, and the result cannot be split back into recipients.
  EXPECT_EQ(RecipientNames(list), QStringLiteral("Doe, Bob, carol@x, Eve"));
  EXPECT_EQ(RecipientAddressList(list), QStringLiteral("bob@x,carol@x,eve@x"));
  // An empty list gives one blank here but an empty text from RecipientAddressList, so a check for
  // emptiness works only on the latter.
  EXPECT_EQ(RecipientNames({}), QStringLiteral(" "));
  EXPECT_EQ(RecipientAddressList({}), QString());
}

TEST(Headers, SplitDelimitedText) {
  // Blanks and control characters separate items even when the delimiter is a comma, so a tab
  // splits "a\tb". Runs of blanks count as one separator, but each comma counts: "a,,b" has an
  // empty middle item and "a,b," an empty last one. Inside quotes separators are plain text and a
  // doubled quote stands for one.
  struct TCase {
    const char* Text;
    char Delimiter;
    QStringList Items;
  } cases[] = {
      {"a b  c", ' ', {"a", "b", "c"}},
      {"a,,b", ',', {"a", "", "b"}},
      {"a,b,", ',', {"a", "b", ""}},
      {",a", ',', {"", "a"}},
      {"a, b", ',', {"a", "b"}},
      {"a\tb", ',', {"a", "b"}},
      {"\"x y\" z", ' ', {"x y", "z"}},
      {"\"say \"\"hi\"\"\"", ' ', {"say \"hi\""}},
      {"\"open", ' ', {"open"}},
      {"", ' ', {}},
      {"   ", ' ', {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SplitDelimitedText(QString::fromLatin1(c.Text), QChar(c.Delimiter)), c.Items) << c.Text;
}

TEST(Headers, Priority) {
  struct TCase {
    const char* Headers;
    // The scale is not even: header values 1 to 5 become 3, 2, 0, -1 and -2. Text after the digit
    // is ignored, and a word or a number outside the scale gives the normal 0. X-Priority wins
    // over Priority when both are present.
    int Priority;
  } cases[] = {
      {"X-Priority: 1 (Highest)\r\n", 3}, {"X-Priority: 2\r\n", 2},     {"X-Priority: 3\r\n", 0},
      {"X-Priority: 4\r\n", -1},          {"X-Priority: 5 (Lowest)\r\n", -2}, {"X-Priority: 9\r\n", 0},
      {"X-Priority:    2\r\n", 2},        {"Priority: 1\r\n", 3},       {"Priority: urgent\r\n", 0},
      {"Subject: x\r\n", 0},              {"X-Priority: 5\r\nPriority: 1\r\n", -2},
  };
  for (const TCase& c : cases) {
    TRawByteStringList l;
    EXPECT_EQ(HeaderPriority(Lines(l, c.Headers)), c.Priority) << c.Headers;
  }
}

TEST(Headers, ThreadingIds) {
  struct TCase {
    const char* Headers;
    const char* MessageID;
    const char* InReplyTo;
    QStringList References;
    // The first remaining reference, or the In-Reply-To id when there is none. The message's own
    // id is never used, so a message that refers to nothing has an empty thread id.
    const char* ThreadID;
  } cases[] = {
      {"Message-ID: <id@x>\r\nIn-Reply-To: <c>\r\nReferences: <a> <b> <c>\r\n", "id@x", "c", {"a", "b"}, "a"},
      {"In-Reply-To: <p@x>\r\n", "", "p@x", {}, "p@x"},
      {"References: <a>,<b>\r\n", "", "", {"a", "b"}, "a"},
      {"References: <a>\r\n\t<b>\r\n", "", "", {"a", "b"}, "a"},
      {"References: <only>\r\nIn-Reply-To: <only>\r\n", "", "only", {}, "only"},
      {"Message-ID: no-brackets>\r\n", "no-brackets", "", {}, ""},
      // RFC 5322 ids: a comment after the id, an obsolete phrase before it, ids without blanks
      // between them, a comment holding brackets, an id folded inside.
      {"Message-ID: <m9@example.org> (added by relay)\r\n", "m9@example.org", "", {}, ""},
      {"In-Reply-To: Your message of \"Tue <1>\" <p1@x.org>\r\n", "", "p1@x.org", {}, "p1@x.org"},
      {"References: <a@x.org><b@x.org>\r\n <c@x.org>\r\nIn-Reply-To: <c@x.org>\r\n", "", "c@x.org",
       {"a@x.org", "b@x.org"}, "a@x.org"},
      {"References: (see <old@x>) <a@x> (more)\r\n", "", "", {"a@x"}, "a@x"},
      {"Message-ID: <long.id@\r\n example.org>\r\n", "long.id@example.org", "", {}, ""},
      // Every bracketed id counts, whatever stands between: nothing, blanks, tabs, comments,
      // folds; In-Reply-To gives its first.
      {"References: <a@x><b@x>\r\n", "", "", {"a@x", "b@x"}, "a@x"},
      {"References: <a@x>\t<b@x>  <c@x>\r\n", "", "", {"a@x", "b@x", "c@x"}, "a@x"},
      {"References: <a@x>(one)<b@x> (two) <c@x>\r\n", "", "", {"a@x", "b@x", "c@x"}, "a@x"},
      {"References:\r\n\t<a@x>\r\n\t<b@x>\r\n", "", "", {"a@x", "b@x"}, "a@x"},
      {"In-Reply-To: <p@x><q@x>\r\n", "", "p@x", {}, "p@x"},
      {"In-Reply-To: (re) <p@x> <q@x>\r\n", "", "p@x", {}, "p@x"},
      // A comma inside an id is part of it; unbracketed references are split at blanks and tabs.
      {"References: <a,1@x> <b@x>\r\n", "", "", {"a,1@x", "b@x"}, "a,1@x"},
      {"References: r1@x\tr2@x\r\n", "", "", {"r1@x", "r2@x"}, "r1@x"},
  };
  for (const TCase& c : cases) {
    TRawByteStringList l;
    Lines(l, c.Headers);
    // Read before the references, because HeaderReferences needs this id to leave it out: <a> <b>
    // <c> in reply to <c> gives a and b. When the only reference is the reply id, the list ends up
    // empty and ThreadIDOf falls back to inReplyTo.
    const QString inReplyTo = HeaderInReplyTo(l);
    const QStringList refs = HeaderReferences(l, inReplyTo);
    EXPECT_EQ(HeaderMessageID(l), QString::fromLatin1(c.MessageID)) << c.Headers;
    EXPECT_EQ(inReplyTo, QString::fromLatin1(c.InReplyTo)) << c.Headers;
    EXPECT_EQ(refs, c.References) << c.Headers;
    EXPECT_EQ(ThreadIDOf(refs, inReplyTo), QString::fromLatin1(c.ThreadID)) << c.Headers;
  }
}

// The character set of the Content-Type header in every way it is written: with and without
// blanks, tabs, comments and folds, plain, quoted and in the RFC 2231 forms.
TEST(Headers, CharSetForms) {
  struct TCase {
    const char* ContentType;
    const char* CharSet;
  } cases[] = {
      {"text/plain;charset=utf-8", "utf-8"},
      {"text/plain; charset=utf-8", "utf-8"},
      {"text/plain;\tcharset\t=\tutf-8", "utf-8"},
      {"text/plain; charset = \"utf-8\"", "utf-8"},
      {"text/plain; charset=\"utf-8\" (Unicode)", "utf-8"},
      {"text/plain; charset=utf-8 (Unicode)", "utf-8"},
      {"text/plain; charset=utf-8; format=flowed", "utf-8"},
      {"text/plain;\r\n charset=utf-8", "utf-8"},
      {"text/plain;\r\n\tcharset=\r\n \"utf-8\"", "utf-8"},
      {"text/plain; charset*=''utf-8", "utf-8"},
      {"text/plain; charset*=us-ascii'en'utf-8", "utf-8"},
      {"text/plain; charset*=us-ascii'en-us'utf%2D8", "utf-8"},
      {"text/plain;\r\n\tcharset*=''koi8-r", "koi8-r"},
      {"text/plain; charset*0*=''utf-;\r\n charset*1=8", "utf-8"},
      // Values that are no parameter list are still searched.
      {"text/plain charset=utf-8", "utf-8"},
      {"text/plain; xcharset=koi8-r", "koi8-r"},
      {"text/plain", ""},
  };
  for (const TCase& c : cases) {
    TRawByteStringList l;
    // The Subject line in front makes the lookup pass another header first, and the breaks inside
    // ContentType become real folded lines. In the RFC 2231 rows the set and language before the
    // second apostrophe are dropped and %2D becomes a hyphen; the numbered pieces "utf-" and "8"
    // are joined.
    Lines(l, QByteArray("Subject: s\r\nContent-Type: ") + c.ContentType + "\r\n");
    EXPECT_EQ(HeaderCharSet(l), QString::fromLatin1(c.CharSet)) << c.ContentType;
  }
}

TEST(Headers, FlagTextIn) {
  // Words with a backslash are system flags in any case, and unknown ones are dropped. Other words
  // become tags, joined by commas with underscores turned into blanks, except that $Junk and DTAG5
  // yield no tag while a plain "dtag" does.
  struct TCase {
    const char* Text;
    TIdMessageFlagsSet Flags;
    const char* Tags;
  } cases[] = {
      {"\\Seen \\Flagged $Junk DTAG5 work_items home", FlagBit(mfSeen) | FlagBit(mfFlagged), "work items,home"},
      {"\\answered \\DRAFT \\Recent \\Unknown", FlagBit(mfAnswered) | FlagBit(mfDraft) | FlagBit(mfRecent), ""},
      {"  \\Deleted\t\\Seen  ", FlagBit(mfDeleted) | FlagBit(mfSeen), ""},
      {"\"two words\" dtag", 0, "two words,dtag"},
      {"", 0, ""},
  };
  for (const TCase& c : cases) {
    // Both outputs start with old content so that the row with empty text proves they are
    // replaced, not added to.
    TIdMessageFlagsSet flags = 0xFF;
    QString tags = QStringLiteral("old");
    ParseFlagsStr(QString::fromLatin1(c.Text), flags, tags);
    EXPECT_EQ(flags, c.Flags) << c.Text;
    EXPECT_EQ(tags, QString::fromLatin1(c.Tags)) << c.Text;
  }
  // Answered outranks draft when both bits are set. Unread is the absence of mfSeen, so the draft
  // below, which lacks that bit, counts as unread.
  const TFlagState replied = FlagStateOf(FlagBit(mfAnswered) | FlagBit(mfDraft) | FlagBit(mfSeen));
  EXPECT_EQ(replied.Status, msReply);
  EXPECT_FALSE(replied.Unread);
  const TFlagState draft = FlagStateOf(FlagBit(mfDraft) | FlagBit(mfFlagged));
  EXPECT_EQ(draft.Status, msDraft);
  EXPECT_TRUE(draft.Unread);
  EXPECT_TRUE(draft.Flagged);
  EXPECT_EQ(FlagStateOf(0).Status, msNew);
}

TEST(Headers, FlagTextOut) {
  // The second argument is unread: true leaves \Seen out, false writes it. Tags follow the flags,
  // separated by blanks instead of commas.
  EXPECT_EQ(FlagsToStr(MessageFlags(msDraft, true, false), QStringLiteral("a,c")), QStringLiteral("\\Draft a c"));
  // A forwarded message is written with the same words as an answered one, so reading them back
  // gives msReply, not msForward.
  EXPECT_EQ(FlagsToStr(MessageFlags(msForward, false, false), QString()), QStringLiteral("\\Answered \\Seen"));
  EXPECT_EQ(FlagsToStr(MessageFlags(msNew, true, true), QString()), QStringLiteral("\\Flagged"));
  EXPECT_EQ(FlagsToStr(MessageFlags(msNew, true, false), QStringLiteral("solo")), QStringLiteral("solo"));
  // The words come in a fixed order whatever the bits. \Recent is left out although ParseFlagsStr
  // accepts it; in IMAP only the server sets that flag.
  EXPECT_EQ(FlagsToStr(0xFF, QString()), QStringLiteral("\\Answered \\Flagged \\Deleted \\Draft \\Seen"));
  // A tag with a blank survives the way out and back.
  const QString text = FlagsToStr(MessageFlags(msReply, false, false), QStringLiteral("work items,home"));
  // Blanks separate the words of this text, so the blank inside a tag has to travel as an
  // underscore; otherwise "work items" would come back as two tags.
  EXPECT_EQ(text, QStringLiteral("\\Answered \\Seen work_items home"));
  TIdMessageFlagsSet flags = 0;
  QString tags;
  ParseFlagsStr(text, flags, tags);
  EXPECT_EQ(tags, QStringLiteral("work items,home"));
  EXPECT_EQ(flags, MessageFlags(msReply, false, false));
}
