#include "GuiTestEnv.h"
#include "foundation/gui/TagText.h"

#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace {

struct TCanvas {
  explicit TCanvas(int w = 400, int h = 200, QColor background = Qt::white) : image(w, h, QImage::Format_RGB32) {
    image.fill(background);
    painter.begin(&image);
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    painter.setFont(f);
    painter.setPen(Qt::black);
  }
  int CharWidth(const QString& s) { return QFontMetrics(painter.font(), &image).horizontalAdvance(s); }
  QImage image;
  QPainter painter;
};

// Counts the pixels whose one channel clearly dominates the others.
int CountDominant(const QImage& image, int channel) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor c = image.pixelColor(x, y);
      int v[3] = {c.red(), c.green(), c.blue()};
      if (v[channel] > 120 && v[channel] > v[(channel + 1) % 3] + 80 && v[channel] > v[(channel + 2) % 3] + 80) ++n;
    }
  return n;
}

}  // namespace

// Lines break after the last blank that fits; a word wider than the rectangle is broken between
// characters; a character wider than it stands alone; a blank ending a paragraph stays.
TEST(DrawText, WordBreaking) {
  TCanvas c;
  const int w = c.CharWidth("aaaa bbbb");
  struct Case {
    QString text;
    int width;
    QStringList lines;
  };
  const Case cases[] = {
      {"aaaa bbbb cccc", w, {"aaaa bbbb", "cccc"}},
      {"aaaa bbbb cccc ", w, {"aaaa bbbb", "cccc "}},
      {"aaaa\r\nbb\ncc", 1000, {"aaaa", "bb", "cc"}},
      {"mmmmmmmm", c.CharWidth("mmm") + 1, {"mmm", "mmm", "mm"}},
      {"mm", 2, {"m", "m"}},
      {"m", 2, {"m"}},
  };
  for (const Case& k : cases) {
    TDrawText d;
    int h = d.DrawText(c.painter, k.text, false, DT_WORDBREAK | DT_CALCRECT, QRect(0, 0, k.width, 200));
    EXPECT_EQ(d.FText, k.lines) << k.text.toStdString();
    EXPECT_EQ(h, static_cast<int>(k.lines.size()) * d.FTags.FLineHeight);
  }
  TDrawText noBreak;
  noBreak.DrawText(c.painter, "aaaa bbbb cccc", false, DT_CALCRECT, QRect(0, 0, w, 200));
  EXPECT_EQ(noBreak.FText, QStringList{"aaaa bbbb cccc"});
}

// The hit test finds the link under a point of the last layout, and nothing above the first
// line or left of a line.
TEST(DrawText, LinkHitTest) {
  TCanvas c;
  const QString text = "see <a href=\"http://x.org\">the link</a> here";
  const QRect rect(10, 20, 300, 100);
  const int linkX = 10 + c.CharWidth("see ") + 3;
  EXPECT_EQ(GetTagTextURL(c.painter, text, rect, 2, linkX, 25, DT_WORDBREAK), "http://x.org");
  EXPECT_EQ(GetTagTextURL(c.painter, text, rect, 2, 12, 25, DT_WORDBREAK), "");
  EXPECT_EQ(GetTagTextURL(c.painter, text, rect, 2, linkX, 17, DT_WORDBREAK), "") << "above the first line";
  EXPECT_EQ(GetTagTextURL(c.painter, text, rect, 2, 5, 25, DT_WORDBREAK), "") << "left of the line";
  EXPECT_EQ(GetTagTextURL(c.painter, text, rect, 2, 299, 25, DT_WORDBREAK), "") << "past its end";
  EXPECT_EQ(GetTagTextURL(c.painter, "", rect, 2, linkX, 25, DT_WORDBREAK), "");

  // Centred text: the hit test follows the line's position.
  TDrawText d;
  d.DrawText(c.painter, "<a href=u>mid</a>", false, DT_CENTER | DT_CALCRECT, QRect(0, 0, 300, 50));
  const int lineX = d.FTags.Items[0].FPosX;
  EXPECT_EQ(lineX, static_cast<int>(std::nearbyint((300 - c.CharWidth("mid")) / 2.0)));
  EXPECT_EQ(d.TagAt(lineX - 1, 5), nullptr);
  ASSERT_NE(d.TagAt(lineX + 1, 5), nullptr);
  EXPECT_EQ(d.TagAt(lineX + 1, 5)->URL, "u");
}

// A link on a background about as bright as the link colour is drawn in the default colour;
// a link to a missing file keeps its red; other links stay blue.
TEST(DrawText, LinkColourOnSimilarBackground) {
  SetFileLinkExistsCheck([](const QString&) { return false; });
  const QString link = "<a href=u>MMMMMMMM</a>";
  {
    TCanvas white;
    white.painter.setPen(Qt::green);
    DrawTagText(white.painter, link, QRect(0, 0, 400, 200), 2, clBlue, 0, clGreen);
    white.painter.end();
    EXPECT_GT(CountDominant(white.image, 2), 10) << "blue on white";
  }
  {
    TCanvas dark(400, 200, QColor(0x1D, 0x1D, 0x1D));  // brightness of pure blue
    DrawTagText(dark.painter, link, QRect(0, 0, 400, 200), 2, clBlue, 0, clGreen);
    dark.painter.end();
    EXPECT_EQ(CountDominant(dark.image, 2), 0);
    EXPECT_GT(CountDominant(dark.image, 1), 10) << "the default colour (green)";
  }
  {
    TCanvas dark(400, 200, QColor(0x1D, 0x1D, 0x1D));
    DrawTagText(dark.painter, "<a href=\"C:\\gone\">MMMMMMMM</a>", QRect(0, 0, 400, 200), 2, clBlue, 0, clGreen);
    dark.painter.end();
    EXPECT_GT(CountDominant(dark.image, 0), 10) << "a missing file keeps its red";
  }
  SetFileLinkExistsCheck({});
}

// Text on a background like the highlight is drawn in the highlight-text colour; a background
// of its own is filled behind the run.
TEST(DrawText, HighlightedBackground) {
  InstallPaletteColors();
  TCanvas c;
  DrawTagText(c.painter, "<fb color=#0000ff><font color=#0000ff>MMMM</font></fb>", QRect(0, 0, 400, 200), 2, clBlue,
              0, clBlack);
  c.painter.end();
  // Blue text on a blue background is drawn white (its brightness is within 0.1 of the
  // background's and the background is dark), so the run shows as a filled blue block.
  EXPECT_GT(CountDominant(c.image, 2), 50);
  bool anyWhiteInside = false;
  for (int x = 0; x < 30; ++x)
    for (int y = 0; y < 12; ++y)
      if (c.image.pixelColor(x, y) == QColor(Qt::white)) anyWhiteInside = true;
  EXPECT_TRUE(anyWhiteInside);

  TDrawText d;
  TCanvas h(100, 50, QApplication::palette().color(QPalette::Highlight));
  d.DrawText(h.painter, "MMMM", false, 0, QRect(0, 0, 100, 50));
  h.painter.end();
  // The pen is black, but on the highlight the text takes the highlight-text colour.
  QColor text = QApplication::palette().color(QPalette::HighlightedText);
  int nearText = 0, nearBlack = 0;
  for (int x = 0; x < 60; ++x)
    for (int y = 0; y < 15; ++y) {
      QColor p = h.image.pixelColor(x, y);
      auto dist = [&](QColor q) {
        return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
      };
      if (dist(text) < 40) ++nearText;
      if (dist(Qt::black) < 40) ++nearBlack;
    }
  EXPECT_GT(nearText, 5);
  EXPECT_EQ(nearBlack, 0);
  SetSysColorSource({});
}

// Every item is a paragraph with its marker; a tab in an item runs to the next 24-pixel stop.
TEST(DrawText, NumberedList) {
  TCanvas c;
  TDrawText d;
  d.DrawText(c.painter, "<ol><li>a</li><li>b</li></ol>", false, DT_CALCRECT, QRect(0, 0, 300, 200));
  ASSERT_GE(d.FText.size(), 2);
  EXPECT_EQ(d.FText[0], "1.\ta");
  EXPECT_EQ(d.FText[1], "2.\tb");
  const TTags& first = d.FTags.Items[0];
  EXPECT_EQ(first.Width(0, 2), 24) << "marker and tab fill the first tab stop";
  EXPECT_EQ(first[3].CharSpace, c.CharWidth("a")) << "the tab's own width does not spill into the next character";
  EXPECT_EQ(first[0].ListItemID & 0xFFFF, 1);

  TDrawText bullets;
  bullets.DrawText(c.painter, "<ul><li><b>x</b></li></ul>", false, DT_CALCRECT, QRect(0, 0, 300, 200));
  EXPECT_EQ(bullets.FText[0], QString::fromUtf8("\u25CF\tx"));
  EXPECT_EQ(bullets.FTags.Items[0][0].Style, fsBold) << "the marker goes inside the item's opening tags";
}

TEST(DrawText, AlignmentAndHeights) {
  TCanvas c;
  const QRect rect(0, 0, 300, 100);
  TDrawText right;
  right.DrawText(c.painter, "abc", false, DT_RIGHT | DT_CALCRECT, rect);
  EXPECT_EQ(right.FTags.Items[0].FPosX, 300 - c.CharWidth("abc"));

  QFont bold = c.painter.font();
  bold.setBold(true);
  c.painter.setFont(bold);
  TDrawText boldRight;
  boldRight.DrawText(c.painter, "abc", false, DT_RIGHT | DT_CALCRECT, rect);
  EXPECT_EQ(boldRight.FTags.Items[0].FPosX, 300 - c.CharWidth("abc") - 1) << "one pixel left for a bold font";

  c.painter.setFont(QFont("DejaVu Sans", 8));
  const int lineHeight = QFontInfo(c.painter.font()).pixelSize() + 2;
  EXPECT_EQ(DrawTagText(c.painter, "", rect, 2, clBlue, 0), lineHeight);
  EXPECT_EQ(DrawTagText(c.painter, "a\r\nb", rect, 2, clBlue, 0), 2 * lineHeight);

  TDrawText bottom;
  int h = bottom.DrawText(c.painter, "a\nb", false, DT_BOTTOM | DT_CALCRECT, rect);
  EXPECT_EQ(bottom.FTags.FPosY, 100 - h);
}

TEST(TagTextControl, CursorAndClick) {
  TTagText t;
  t.resize(300, 40);
  t.SetCaption("go <a href=\"http://q\">there</a>");
  QString got;
  t.OnURLClick = [&](QObject* sender, const QString& url) {
    EXPECT_EQ(sender, &t);
    got = url;
  };
  QFontMetrics fm(t.font());
  const QPoint onLink(fm.horizontalAdvance("go ") + 3, 5);
  EXPECT_EQ(t.URLAt(onLink), "http://q");
  EXPECT_EQ(t.URLAt(QPoint(2, 5)), "");
  t.show();
  QImage shot = t.grab().toImage();
  EXPECT_FALSE(shot.isNull());
}
