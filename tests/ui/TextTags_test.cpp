/*
 * Checks a small tag language in both directions. SetTagText splits tagged text into plain
 * characters in FText and one format record per character, and GetTagText turns the records back
 * into tags. Describe and DescribeLine flatten the records into short strings that the tables can
 * compare. The writer uses its own order and quoting, so a round trip keeps characters and formats
 * but not the spelling. File checks and system colours come from process-wide callbacks, which a
 * test that sets them must clear again.
 */
#include "foundation/TextTags.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

// gtest finds this by argument-dependent lookup, so it must stay in the global namespace with
// QString; inside the anonymous one below it would be passed over.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// One record as text: style letters, then the colours, link and list item that differ from
// the plain defaults, e.g. "b c=#ff0000 url=x".
QString Describe(const TTag& t) {
  QStringList parts;
  QString style;
  if (t.Style & fsBold) style += 'b';
  if (t.Style & fsItalic) style += 'i';
  if (t.Style & fsUnderline) style += 'u';
  if (t.Style & fsStrikeOut) style += 's';
  if (!style.isEmpty()) parts << style;
  if (t.Color != 0) parts << "c=" + ColorToHTML(t.Color);
  if (t.BgColor != clNone) parts << "bg=" + ColorToHTML(t.BgColor);
  if (!t.URL.isEmpty()) parts << "url=" + t.URL;
  // The list number is in the upper 16 bits and the item in the lower: 65538 gives 1:2. Bullet ids
  // are negated, so item 1 of list 1 is -65537 and reads as -2:65535.
  if (t.ListItemID != 0) parts << QStringLiteral("li=%1:%2").arg(t.ListItemID >> 16).arg(t.ListItemID & 0xFFFF);
  return parts.join(' ');
}

// The records that carry a format, as "index:format" joined by ";" (plain records left out).
QString DescribeLine(const TTagsList& list) {
  QStringList out;
  const auto& items = list.Items.front().Items;
  for (size_t i = 0; i < items.size(); ++i) {
    QString d = Describe(items[i]);
    if (!d.isEmpty()) out << QStringLiteral("%1:%2").arg(i).arg(d);
  }
  return out.join(';');
}

struct TFileLinksMissing {
  TFileLinksMissing() { SetFileLinkExistsCheck([](const QString& f) { return f == "C:\\here"; }); }
  ~TFileLinksMissing() { SetFileLinkExistsCheck({}); }
};

}  // namespace

// Everything that is not a recognized tag or entity stays text; styles are flags, not a
// stack; links, marks, lists and colours give the records their format.
TEST(TextTags, ParseTable) {
  TFileLinksMissing files;
  struct Case {
    const char* input;
    const char* plain;
    const char* records;
  };
  // When an opening tag is kept as text, its closing tag is still dropped, as the anchor with an
  // empty href shows. The lt and gt entities need their semicolon, and amp is not decoded at all.
  // A text without characters can still hold one record for the open format, as the lone italic
  // tag shows.
  const Case cases[] = {
      {"a<b", "a<b", ""},
      {"a<>b", "a<>b", ""},
      {"<B>x</B>y", "xy", "0:b"},
      {"<strong>x</STRONG><i>y</i><u>z</u><s>w</s>", "xyzw", "0:b;1:i;2:u;3:s"},
      {"<b>x<b>y</b>z", "xyz", "0:b;1:b"},
      {"<unknown>x</unknown>", "<unknown>x</unknown>", ""},
      {"<font colour=red>x</font>y", "<font colour=red>xy", ""},
      {"<font color=red>x</font>y", "xy", "0:c=#ff0000"},
      {"<font color=#00FF00>x", "x", "0:c=#00ff00"},
      {"<font color=#zz>x", "<font color=#zz>x", ""},
      {"<fb color=\"Navy\">x</fb>y", "xy", "0:bg=#000080"},
      {"<A HREF=\"u\">x</A>y", "xy", "0:u c=#0000ff url=u"},
      {"<a href=\"\">x</a>", "<a href=\"\">x", ""},
      {"<a href=\"a\"\"b\">x</a>", "x", "0:u c=#0000ff url=a\"b"},
      {"<a href=C:\\nope>x</a><a href=C:\\here>y</a>", "xy", "0:u c=#ff0000 url=C:\\nope;1:u c=#0000ff url=C:\\here"},
      {"<font color=red>r<a href=u>l</a>r</font>", "rlr", "0:c=#ff0000;1:u c=#0000ff url=u;2:c=#ff0000"},
      // Links do not nest: the second replaces the first, and its end returns to the colour
      // from before the first.
      {"<font color=red>r<a href=x>a<a href=y>b</a>c", "rabc", "0:c=#ff0000;1:u c=#0000ff url=x;2:u c=#0000ff url=y;3:c=#ff0000"},
      {"<m>x</m>", "x", "0:c=#ffffff bg=#0078d7"},
      {"&lt;b&gt;&amp;&lt", "<b>&amp;&lt", ""},
      {"<ol><li>a</li><li>b</li></ol>", "ab", "0:li=1:1;1:li=1:2"},
      {"<ol><li>a</li></ol><ol><li>b</li><li>c</li></ol>", "abc", "0:li=1:1;1:li=2:1;2:li=2:2"},
      {"<ul><li>a</li></ul>x", "ax", "0:li=-2:65535"},
      {"<b></b>", "", ""},
      {"<i>", "", "0:i"},
      {"<b x=1>y", "y", "0:b"},
      {"<<b>x>", "<x>", "1:b;2:b"},
      {"<<<", "<<<", ""},
      {"<underlinex>x", "<underlinex>x", ""},
  };
  for (const Case& c : cases) {
    TTagsList list;
    list.SetTagText(QString::fromUtf8(c.input));
    EXPECT_EQ(list.FText, QString::fromUtf8(c.plain)) << c.input;
    EXPECT_EQ(DescribeLine(list), QString::fromUtf8(c.records)) << c.input;
  }
}

// The format at the end of a text carries into the next paragraph of a multi-line model, and
// Default marks where the format changes.
TEST(TextTags, UnclosedStylesAndDefaultMarks) {
  TTagsList list;
  list.SetTagText("a<b>bc");
  EXPECT_EQ(list.FLastStyle, fsBold);
  const auto& line = list.Items.front().Items;
  EXPECT_TRUE(line[0].Default);
  // A false Default marks the first character of a new run: b differs from a, while c continues
  // b's format.
  EXPECT_FALSE(line[1].Default);
  EXPECT_TRUE(line[2].Default);

  list.NewLine();
  list.SetTagText("d");
  EXPECT_EQ(list.Items.back().Items[0].Style, fsBold);

  TTagsList fresh;
  fresh.SetDefaults(clRed, fsItalic);
  fresh.SetTagText("x<font color=blue>y</font>z");
  EXPECT_EQ(fresh.Items[0][0].Style, fsItalic);
  EXPECT_TRUE(fresh.Items[0][0].Default);
  EXPECT_EQ(fresh.Items[0][2].Color, clRed) << "a closing font tag returns to the default colour";
}

// List markers inserted by the layout are drawn without the item's background.
TEST(TextTags, ListMarkersLoseTheirBackground) {
  TTagsList list;
  list.SetTagText(QString::fromUtf8("<fb color=red><ol><li>1.\tx</li></ol><ul><li>\u25CF\ty</li></ul></fb>"));
  // Records 0 to 2 are the marker's digit, dot and tab; 3 is x, which keeps the background. The
  // bullet is item 1 of the second list: -131073 reads as -3:65535.
  EXPECT_EQ(DescribeLine(list), "0:li=1:1;1:li=1:1;2:li=1:1;3:bg=#ff0000 li=1:1;4:li=-3:65535;5:li=-3:65535;"
                                "6:bg=#ff0000 li=-3:65535");
  EXPECT_FALSE(list.Items[0][3].Default) << "the item text starts a run of its own";
}

TEST(TextTags, Writer) {
  struct Case {
    const char* input;
    const char* written;
  };
  // Tags come out in the writer's order, so italic around bold becomes bold around italic. Black
  // is the default and needs no tag. A link implies underline, so none is written for it. Single
  // quotes do not delimit an href: they belong to the value, and each double quote in it is
  // written twice.
  const Case cases[] = {
      {"<b>x</b>y", "<b>x</b>y"},
      {"a&lt;b&gt; & c", "a&lt;b&gt; & c"},
      {"<font color=red>r</font>", "<font color=\"#ff0000\">r</font>"},
      {"<font color=black>k</font>", "k"},
      {"<fb color=#123456>x</fb>", "<fb color=\"#123456\">x</fb>"},
      {"<a href=u>link</a> text", "<a href=\"u\">link</a> text"},
      {"<a href='q\"\"'>x</a>", "<a href=\"'q\"\"\"\"'\">x</a>"},
      {"<a href=\"a\"\"b\">x</a>", "<a href=\"a\"\"b\">x</a>"},
      {"<ol><li>a</li><li>b</li></ol>", "<ol><li>a</li><li>b</li></ol>"},
      {"<ul><li>a</li></ul><ol><li>b</li></ol>", "<ul><li>a</li></ul><ol><li>b</li></ol>"},
      {"<b>a\r\nb</b>", "<b>a\r\nb</b>"},
      {"<b>a</b>\r\n", "<b>a</b>\r\n"},
      {"<i><b>x</b></i>", "<b><i>x</i></b>"},
      {"<a href=u>x</a><u>y</u>", "<a href=\"u\">x</a><u>y</u>"},
      {"<u>x<a href=u>y</a></u>z", "<u>x</u><a href=\"u\">y</a>z"},
      {"<b></b>", ""},
      // No entity for "&": before "lt;" or "gt;" an empty mark-off tag keeps it a character.
      {"&</b>lt; &</b>gt; &</b>lt &amp;", "&</m>lt; &</m>gt; &lt &amp;"},
  };
  for (const Case& c : cases) {
    TTagsList list;
    list.SetTagText(QString::fromUtf8(c.input));
    EXPECT_EQ(list.GetTagText(), QString::fromUtf8(c.written)) << c.input;
  }

  TTagsList list;
  list.SetTagText("<b>ab</b>c");
  EXPECT_EQ(list.GetTagText(1, 2), "<b>b</b>c");
  list.FFontCloseTags = true;
  list.SetDefaults(0, 0);
  list.SetTagText("<b>x<font color=red>y</font></b>");
  // With FFontCloseTags, bold is closed before the font tag and opened again inside it, so that
  // the two do not overlap. After the font ends bold opens once more, which leaves the empty pair
  // at the end.
  EXPECT_EQ(list.GetTagText(), "<b>x</b><font color=\"#ff0000\"><b>y</b></font><b></b>");
}

// What the writer produces reads back to the same characters and formats, and writing it
// again gives the same text.
TEST(TextTags, RoundTripCorpus) {
  const char* corpus[] = {
      "plain",
      "<b>bold</b> and <i>italic</i>, <u>under</u> <s>struck</s>",
      "<b><i>both</i> bold</b>",
      "<font color=#336699>blue-ish</font> <fb color=yellow>on yellow</fb>",
      "see <a href=\"http://example.org/?a=1&b=2\">the site</a>.",
      "<a href=\"say \"\"hi\"\"\">quoted</a>",
      "<a href=u>x</a><u>y</u>",
      "<font color=green>a<a href=x>b</a>c</font>",
      "1 &lt; 2 &gt; 0 &amp; more",
      "<ol><li>one</li><li>two</li></ol><ul><li>dot</li></ul>",
      "line\r\nnext <b>bold\r\nbold</b>\r\n",
      "a<b",
      "<m>marked</m> text",
      "<s><fb color=#ff00ff><font color=#010203>x</font></fb></s>",
      "<a href=x>a<a href=y>b</a>c",
      "<b>&</b>lt; &</i>gt; &</b>lt",
  };
  for (const char* text : corpus) {
    TTagsList first;
    first.SetTagText(QString::fromUtf8(text));
    QString written = first.GetTagText();
    TTagsList second;
    second.SetTagText(written);
    EXPECT_EQ(second.FText, first.FText) << text;
    EXPECT_EQ(DescribeLine(second), DescribeLine(first)) << text << " -> " << written.toStdString();
    // The second writing is compared with the first, not with the corpus text, because the first
    // may change the spelling, such as adding quotes round a colour.
    EXPECT_EQ(second.GetTagText(), written) << text;
  }
}

TEST(TextTags, ColourHelpers) {
  TColor c = 0;
  EXPECT_TRUE(StrToColor("#FF8000", c));
  // TColor holds red in the lowest byte, so FF8000 turns into 0x0080FF.
  EXPECT_EQ(c, 0x0080FF);
  EXPECT_TRUE(StrToColor("#fff", c));
  // Three digits are read as the number 000FFF, without doubling: red 00, green 0F, blue FF.
  EXPECT_EQ(c, 0xFF0F00);
  EXPECT_TRUE(StrToColor("WindowText", c));
  EXPECT_EQ(c, clWindowText);
  // 7 is a marker: the failed calls must leave the output as it was.
  c = 7;
  EXPECT_FALSE(StrToColor("#xyz", c));
  EXPECT_FALSE(StrToColor("clRed", c));
  EXPECT_FALSE(StrToColor("", c));
  EXPECT_EQ(c, 7);

  EXPECT_FLOAT_EQ(Brigtness(clWhite), 1.0f);
  EXPECT_FLOAT_EQ(Brigtness(clBlack), 0.0f);
  EXPECT_NEAR(Brigtness(clBlue), 0.114f, 1e-6);
  EXPECT_TRUE(Similar(0x010101, 0x000000));
  EXPECT_FALSE(Similar(0x020201, 0x000000));
  EXPECT_TRUE(Similar(clHighlight, 0xD77800));

  SetSysColorSource([](int) { return 0x112233; });
  EXPECT_EQ(ColorToRGB(clWindow), 0x112233);
  // An empty source brings back the built-in colours; without this, later tests would read
  // 0x112233 for system colours.
  SetSysColorSource({});
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFF);
}

TEST(TextTags, TagTextToText) {
  EXPECT_EQ(TagTextToText(""), "");
  EXPECT_EQ(TagTextToText("<b>Title</b> &lt;x&gt;"), "Title <x>");
  EXPECT_EQ(TagTextToText("<b></b>"), "");
}

TEST(TextTags, LineOperations) {
  TTagsList list;
  EXPECT_EQ(list.PrevTag(), nullptr);
  list.NewLine();
  EXPECT_EQ(list.Count(), 0) << "no line is started before the first";
  list.SetTagText("ab<b>cd");
  // Records from index 2 on move to a new line: ab stays, cd goes and keeps its bold.
  list.SplitLast(2);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items[0].Count(), 2);
  EXPECT_EQ(list.Items[1].Count(), 2);
  EXPECT_EQ(list.Items[1][0].Style, fsBold);
  TTag t;
  t.CharSpace = 5;
  list.AddTag(t);
  EXPECT_EQ(list.PrevTag(), &list.Items[1][1]);
  list.Items[1][0].CharSpace = 3;
  // Both ends count: 3 + 0 + 5 = 8. A range whose end lies before its start has width 0.
  EXPECT_EQ(list.Items[1].Width(0, 2), 8);
  EXPECT_EQ(list.Items[1].Width(2, 1), 0);
}
