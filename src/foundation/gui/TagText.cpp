/*
 * Turns a string with inline tags into display lines, paints them and finds the link under a
 * point. TDrawText::DrawText() does this in order: list markers, paragraphs, word wrap by measured
 * character widths, then painting in runs. FText and FTags.Items run in parallel, one entry per
 * display line, and TagAt() reads the positions that the last layout left in them. TTagText keeps
 * no layout: it paints through a temporary TDrawText and lays its caption out again for each mouse
 * query.
 */
#include "foundation/gui/TagText.h"

#include "foundation/gui/GuiUtils.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QTextLayout>
#include <cmath>

namespace {

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The pixel size of the font: the height that line spacing is added to.
int FontHeight(const QFont& font) { return QFontInfo(font).pixelSize(); }

// Splits at CR LF, CR or LF; a break at the very end starts no further line.
QStringList SplitParagraphs(const QString& text) {
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

// Inserts the markers of list items ("1.\t", "●\t") and a line break before every "</li>", so
// that every item is a paragraph of its own.
QString InsertListMarkers(const QString& source) {
  // Walks from tag to tag and edits the text in place, so next has to step past whatever was
  // inserted. Two items of an ol list get "1.\t" and "2.\t"; an item outside a numbered list gets
  // the bullet. An opening bracket without a closing one ends the walk and leaves the rest as it
  // is.
  QString text = source;
  int lists = 0;
  bool numbered = false, inList = false;
  int counter = 0;
  int i = text.indexOf(QLatin1Char('<'));
  while (i >= 0 && i < text.size()) {
    int j = text.indexOf(QLatin1Char('>'), i + 1);
    if (j < 0) break;
    QString tag = text.mid(i + 1, j - i - 1);
    int sp = tag.indexOf(QLatin1Char(' '));
    QString name = sp < 0 ? tag : tag.left(sp);
    bool closing = name.startsWith(QLatin1Char('/'));
    if (closing) name.remove(0, 1);
    name = name.toLower();
    int next = j + 1;
    if (name == u"ul" || name == u"ol") {
      counter = 0;
      if (closing) {
        inList = false;
      } else {
        ++lists;
        inList = true;
        numbered = name == u"ol";
      }
    } else if (name == u"li" && closing) {
      text.insert(i, QLatin1String("\r\n"));
      // The two inserted characters moved the closing bracket from j to j + 2, so the scan goes on
      // at j + 3.
      next = j + 3;
    } else if (name == u"li") {
      QString marker;
      if (inList && numbered) marker = QString::number(++counter) + QStringLiteral(".\t");
      else marker = QStringLiteral("\u25CF\t");
      // Opening tags right after <li> (a bold item, say) keep the marker inside them.
      int at = j + 1;
      while (at < text.size() && text[at] == QLatin1Char('<') && at + 1 < text.size() &&
             text[at + 1] != QLatin1Char('/')) {
        int e = text.indexOf(QLatin1Char('>'), at + 1);
        if (e < 0) break;
        at = e + 1;
      }
      text.insert(at, marker);
      next = at + marker.size();
    }
    i = text.indexOf(QLatin1Char('<'), next);
  }
  (void)lists;
  return text;
}

}  // namespace

QColor TColorToQColor(TColor color) {
  TColor c = ColorToRGB(color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor QColorToTColor(const QColor& color) {
  return static_cast<TColor>((color.blue() << 16) | (color.green() << 8) | color.red());
}

void InstallPaletteColors() {
  SetSysColorSource([](int index) -> TColor {
    // Read anew for each lookup, so a changed application palette takes effect without another
    // install.
    QPalette p = QApplication::palette();
    QColor c;
    switch (index) {
      case 5: c = p.color(QPalette::Base); break;              // window
      case 8: c = p.color(QPalette::Text); break;              // window text
      case 13: c = p.color(QPalette::Highlight); break;        // highlight
      case 14: c = p.color(QPalette::HighlightedText); break;  // highlight text
      case 15: c = p.color(QPalette::Button); break;           // button face
      case 18: c = p.color(QPalette::ButtonText); break;
      case 17: c = p.color(QPalette::Disabled, QPalette::Text); break;
      case 23: c = p.color(QPalette::ToolTipText); break;
      case 24: c = p.color(QPalette::ToolTipBase); break;
      default: c = p.color(QPalette::Window); break;
    }
    return QColorToTColor(c);
  });
}

QFont TDrawText::FontFor(TFontStyles style) const {
  QFont f = FFont;
  f.setBold(style & fsBold);
  f.setItalic(style & fsItalic);
  f.setUnderline(style & fsUnderline);
  f.setStrikeOut(style & fsStrikeOut);
  // In semibold mode bold text of this family gets the Semibold face, and bold is then switched
  // off so that the face is not made heavier again.
  if (FUseSemibold && FFont.family().startsWith(QLatin1String("Segoe UI"))) {
    f.setFamily((style & fsBold) ? QStringLiteral("Segoe UI Semibold") : QStringLiteral("Segoe UI"));
    if (style & fsBold) f.setBold(false);
  }
  return f;
}

int TDrawText::MeasureLine(QPainter& canvas, TTags& line, const QString& text, int limit) {
  // Cumulative extents per run of one style, so kerning inside a run counts. A character's
  // width is its extent minus the previous one's; tabs get their own widths afterwards, which
  // leaves the widths of the characters after them as they are. Runs are shaped in chunks (with
  // one character of context before each), and measuring stops once the line is wider than
  // limit: a long paragraph is measured again after every break, and only its next display
  // line matters then.
  constexpr int kChunk = 64;
  int total = 0;
  const int n = std::min(static_cast<int>(text.size()), line.Count());
  int i = 0;
  while (i < n && total <= limit) {
    const TFontStyles style = line[i].Style;
    int j = i + 1;
    while (j < n && line[j].Style == style) ++j;
    const QFont font = FontFor(style);
    qreal runExtent = 0;  // extent of the run so far, unrounded
    int prevRounded = 0;
    for (int a = i; a < j && total <= limit;) {
      const int b = std::min(j, a + kChunk);
      const int context = a > i ? 1 : 0;
      QTextLayout layout(text.mid(a - context, b - a + context), font, canvas.device());
      layout.beginLayout();
      QTextLine tl = layout.createLine();
      layout.endLayout();
      const qreal base = tl.cursorToX(context);
      const qreal chunkStart = runExtent;
      for (int k = a; k < b; ++k) {
        runExtent = chunkStart + tl.cursorToX(k - a + context + 1) - base;
        // Rounding the running extent keeps errors from adding up: three characters of 5.4 pixels
        // end at 5, 11 and 16, so their widths are 5, 6 and 5, where rounding each alone would
        // lose a pixel.
        const int rounded = qRound(runExtent);
        int space = rounded - prevRounded;
        prevRounded = rounded;
        // A tab reaches to the next multiple of 24 in a list item, or of 48 with DT_EXPANDTABS: at
        // 13 a list tab is 11 wide, at 24 it is a full 24.
        if (text[k] == QLatin1Char('\t') && line[k].ListItemID != 0) space = 24 - total % 24;
        else if (text[k] == QLatin1Char('\t') && (FFormat & DT_EXPANDTABS)) space = 48 - total % 48;
        line[k].CharSpace = space;
        total += space;
        if (total > limit) {
          // The rest keeps its earlier widths until it is measured on a line of its own.
          return total;
        }
      }
      a = b;
    }
    i = j;
  }
  for (int k = n; k < line.Count(); ++k) line[k].CharSpace = 0;
  return total;
}

// Adds the display lines of one paragraph. In the loop each FText.append() goes with one
// SplitLast(), which leaves the rest of the paragraph as the last entry of FTags, so both lists
// end equally long. With characters of 10 pixels and a width of 50, "aaa bbb" overflows at i = 5:
// "aaa" is finished, S becomes 4 and "bbb" is measured as a new line.
void TDrawText::WrapParagraph(QPainter& canvas, const QString& paragraph, int width) {
  FTags.NewLine();
  FTags.SetTagText(paragraph);
  const QString plain = FTags.FText;
  const int n = plain.size();
  int total = MeasureLine(canvas, FTags.Last(), plain);
  if (!(total >= width && n > 1 && (FFormat & DT_WORDBREAK))) {
    FText.append(plain);
    return;
  }
  int S = 0, B = -1;
  int i = 0;
  while (i < n) {
    if (plain[i] == QLatin1Char(' ')) {
      if (i == n - 1) break;
      B = i;
    }
    if (FTags.Last().Width(0, i - S) > width) {
      // After a break at a blank under i, the loop meets that blank again and sets B to S - 1;
      // this test keeps it from being used twice.
      if (B >= S) {
        // Break after the last blank; the blank stays at the end of the finished line.
        FText.append(plain.mid(S, B - S));
        FTags.SplitLast(B + 1 - S);
        S = B + 1;
      } else if (i == S) {
        // A single character wider than the line gets a line of its own; without the step past it
        // the loop would not end.
        if (i + 1 == n) break;  // the last character ends the paragraph's last line anyway
        FText.append(plain.mid(S, 1));
        FTags.SplitLast(1);
        S = i + 1;
        ++i;
      } else {
        FText.append(plain.mid(S, i - S));
        FTags.SplitLast(i - S);
        S = i;
      }
      B = -1;
      // Kerning and tab stops depend on where the line starts, so the rest is measured afresh.
      // Measuring stops at the first character past width, which is also where this loop breaks
      // next, so older widths behind it decide nothing.
      MeasureLine(canvas, FTags.Last(), plain.mid(S), width);
      continue;  // the current character is looked at again on its new line
    }
    ++i;
  }
  FText.append(plain.mid(S));
}

void TDrawText::PrepareLines(QPainter& canvas, const QString& source, int width) {
  QString text = source;
  if (text.toLower().contains(QLatin1String("<li>"))) text = InsertListMarkers(text);
  const QStringList paragraphs = SplitParagraphs(text);
  FTags.SetDefaults(FDefaultColor, FDefStyle);
  FText.clear();
  for (const QString& p : paragraphs) WrapParagraph(canvas, p, width);

  // An FMaxLines of 0 means no limit. Text lines and tag lines are cut alike, because one index
  // serves both.
  if (FMaxLines > 0 && FText.size() > FMaxLines) {
    while (FText.size() > FMaxLines) FText.removeLast();
    FTags.Items.resize(static_cast<size_t>(FMaxLines));
    if (FFormat & DT_END_ELLIPSIS) {
      QFontMetrics fm(FFont, canvas.device());
      const int dot = fm.horizontalAdvance(QLatin1Char('.'));
      QString& last = FText.back();
      TTags& line = FTags.Items.back();
      auto widthOf = [&](int len) { return line.Width(0, len - 1); };
      // Drops whole words first, then single characters when no blank is left. "one two three" at
      // 8 pixels a character is 104 wide; with dots of 3 pixels and a width of 100 it becomes "one
      // two...", 56 + 9.
      while (!last.isEmpty() && widthOf(last.size()) + 3 * dot > width) {
        int blank = last.lastIndexOf(QLatin1Char(' '));
        last.truncate(blank > 0 ? blank : last.size() - 1);
      }
      line.Items.resize(static_cast<size_t>(last.size()));
      for (int k = 0; k < 3; ++k) {
        TTag t;
        t.Color = FDefaultColor;
        t.Style = FDefStyle;
        t.CharSpace = dot;
        line.Items.push_back(t);
      }
      last += QStringLiteral("...");
    }
  }
}

// Only an image is read back: there the colour already painted near the run's start is sampled. On
// other devices, or outside the image, FBackground and then the window colour stand in.
TColor TDrawText::BackgroundAt(QPainter& canvas, int x, int y, const QRect& rect) const {
  QPaintDevice* device = canvas.device();
  if (device && device->devType() == QInternal::Image) {
    const QImage* image = static_cast<const QImage*>(device);
    QPoint p(std::max(x, rect.left()) + 2, y + 6);
    if (image->rect().contains(p)) return QColorToTColor(image->pixelColor(p));
  }
  return FBackground != clNone ? FBackground : clWindow;
}

// The order matters: the highlight test goes first, then links that would fade into the background
// take the default colour, and last a colour within 0.1 of the background's brightness turns black
// or white. A tag at 0.9 on a background of 0.95 comes out black.
TColor TDrawText::TextColorOn(const TTag& tag, TColor background) const {
  const float bg = Brigtness(background);
  if (Similar(background, clHighlight)) return clHighlightText;
  if (!tag.URL.isEmpty() && tag.Color != FMissedURLColor && std::fabs(Brigtness(FURLColor) - bg) < 0.1f)
    return FDefaultColor;
  if (tag.Color == clWindowText || tag.Color == clHighlightText || std::fabs(Brigtness(tag.Color) - bg) < 0.1f)
    return bg >= 0.5f ? clBlack : clWhite;
  return tag.Color;
}

void TDrawText::DrawLine(QPainter& canvas, int index, int width, int y, int x, const QRect& rect) {
  FLastWidth = 0;
  const QString& text = FText[index];
  if (text.isEmpty()) return;
  TTags& line = FTags.Items[static_cast<size_t>(index)];
  const int lineWidth = line.Width(0, line.Count() - 1);
  if (FFormat & DT_RIGHT) {
    x += width - lineWidth;
    if (FDefStyle & (fsBold | fsItalic)) --x;
  } else if (FFormat & DT_CENTER) {
    x += RoundHalfEven((width - lineWidth) / 2.0);
  }
  line.FPosX = x;
  const int n = std::min(static_cast<int>(text.size()), line.Count());
  const int lineHeight = FTags.FLineHeight;
  int i = 0;
  while (i < n) {
    TTag& first = line[i];
    // Default is true for a character that carries on the run before it. Setting it here removes
    // the run's boundary, so a line can be walked only once per layout; DrawText() lays out anew
    // on every call.
    first.Default = true;  // a run start is set up once
    int j = i + 1;
    // A tab ends its run, so the text after it starts at the measured tab stop and not where the
    // painted blank would end.
    if (text[i] != QLatin1Char('\t')) {
      while (j < n && line[j].Default) {
        ++j;
        if (text[j - 1] == QLatin1Char('\t')) break;
      }
    }
    const int runWidth = line.Width(i, j - 1);
    if (!(FFormat & DT_CALCRECT)) {
      TColor background = first.BgColor != clNone ? first.BgColor : BackgroundAt(canvas, x, y, rect);
      QFont font = FontFor(first.Style);
      canvas.save();
      canvas.setClipRect(rect);
      if (first.BgColor != clNone)
        canvas.fillRect(QRect(x, y, runWidth, lineHeight - FLineSpacing), TColorToQColor(first.BgColor));
      canvas.setFont(font);
      canvas.setPen(TColorToQColor(TextColorOn(first, background)));
      QString run = text.mid(i, j - i);
      run.replace(QLatin1Char('\t'), QLatin1Char(' '));
      canvas.drawText(QPoint(x, y + QFontMetrics(font, canvas.device()).ascent()), run);
      canvas.restore();
    }
    // Advances by the measured widths, which TagAt() adds up too, so clicks match what was
    // painted.
    x += runWidth;
    FLastWidth += runWidth;
    i = j;
  }
}

int TDrawText::DrawText(QPainter& Canvas, const QString& Text, bool UseSemibold, int Format, const QRect& Rect) {
  FFormat = Format;
  FUseSemibold = UseSemibold;
  FTags.FURLColor = FURLColor;
  FTags.FMissedURLColor = FMissedURLColor;
  FTags.FUseSemibold = UseSemibold;
  FFont = Canvas.font();
  FDefStyle = (FFont.bold() ? fsBold : 0) | (FFont.italic() ? fsItalic : 0) | (FFont.underline() ? fsUnderline : 0) |
              (FFont.strikeOut() ? fsStrikeOut : 0);
  FDefaultColor = FDefColor != clNone ? FDefColor : QColorToTColor(Canvas.pen().color());

  PrepareLines(Canvas, Text, Rect.width());
  const int lineHeight = FontHeight(FFont) + FLineSpacing;
  FTags.FLineHeight = lineHeight;
  // The height covers every line kept, also those below Rect that the loop does not paint: three
  // lines of a 12 pixel font with spacing 2 give 42.
  const int result = static_cast<int>(FText.size()) * lineHeight;

  int y = Rect.top();
  if (Format & DT_BOTTOM) {
    // QRect::bottom() is the last row inside, hence the + 1: with top 0 and height 100, text 42
    // high starts at 58.
    y = Rect.bottom() + 1 - result;
  } else if (Format & DT_VCENTER) {
    // Centres by the height of one line; 20 less 15 gives 2.5, which rounds to the even 2.
    y = Rect.top() + RoundHalfEven((Rect.height() - QFontMetrics(FFont, Canvas.device()).height()) / 2.0);
  }
  FTags.FPosY = y;
  for (int L = 0; L < FText.size() && y <= Rect.bottom(); ++L) {
    DrawLine(Canvas, L, Rect.width(), y, Rect.left(), Rect);
    y += lineHeight;
  }
  Canvas.setFont(FFont);
  return result;
}

const TTag* TDrawText::TagAt(int X, int Y) const {
  const int h = FTags.FLineHeight;
  if (h == 0 || Y < FTags.FPosY - 2) return nullptr;
  const int L = (Y - FTags.FPosY - 2) / h;
  if (L < 0 || L >= FTags.Count()) return nullptr;
  const TTags& line = FTags.Items[static_cast<size_t>(L)];
  if (X < line.FPosX) return nullptr;
  int x = line.FPosX;
  const int n = std::min(line.Count(), static_cast<int>(FText[L].size()));
  for (int i = 0; i < n; ++i) {
    x += line[i].CharSpace;
    if (x >= X) return &line[i];
  }
  return nullptr;
}

int DrawTagText(QPainter& Canvas, const QString& Text, const QRect& Rect, int LineSpacing, TColor URLColor,
                int Format, TColor DefColor) {
  if (Text.isEmpty()) return LineSpacing + FontHeight(Canvas.font());
  // FMaxLines stays 0 here, so no lines are cut and DT_END_ELLIPSIS has no effect.
  TDrawText d;
  d.FLineSpacing = LineSpacing;
  d.FURLColor = URLColor;
  d.FDefColor = DefColor;
  if (QWidget* w = dynamic_cast<QWidget*>(Canvas.device()))
    d.FBackground = QColorToTColor(w->palette().color(w->backgroundRole()));
  return d.DrawText(Canvas, Text, false, Format, Rect);
}

QString GetTagTextURL(QPainter& Canvas, const QString& Text, const QRect& Rect, int LineSpacing, int X, int Y,
                      int Format) {
  if (Text.isEmpty()) return QString();
  TDrawText d;
  d.FLineSpacing = LineSpacing;
  d.DrawText(Canvas, Text, false, Format | DT_CALCRECT, Rect);
  const TTag* t = d.TagAt(X, Y);
  return t ? t->URL : QString();
}

// Without tracking, move events come only while a button is held, and the cursor would not change
// over a link.
TTagText::TTagText(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TTagText::SetCaption(const QString& value) {
  if (FCaption == value) return;
  FCaption = value;
  update();
}

void TTagText::SetLineSpacing(int value) {
  if (FLineSpacing == value) return;
  FLineSpacing = value;
  update();
}

void TTagText::SetURLColor(TColor value) {
  if (FURLColor == value) return;
  FURLColor = value;
  update();
}

void TTagText::SetFontColor(TColor value) {
  if (FFontColor == value) return;
  FFontColor = value;
  update();
}

void TTagText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(TColorToQColor(FFontColor));
  DrawTagText(p, FCaption, rect(), FLineSpacing, FURLColor, DT_WORDBREAK, FFontColor);
}

// Uses the font, spacing and format of paintEvent(), and these have to change together or links
// are found beside their text. The image is at least 1 by 1 because QPainter cannot start on an
// empty one.
QString TTagText::URLAt(const QPoint& pos) {
  // Laid out again on an image of the control's size: the same fonts, nothing drawn.
  QImage scratch(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&scratch);
  p.setFont(font());
  return GetTagTextURL(p, FCaption, rect(), FLineSpacing, pos.x(), pos.y(), DT_WORDBREAK);
}

void TTagText::mouseMoveEvent(QMouseEvent* event) {
  if (URLAt(event->position().toPoint()).isEmpty()) unsetCursor();
  else setCursor(FJumpCursor);
  QWidget::mouseMoveEvent(event);
}

void TTagText::mouseReleaseEvent(QMouseEvent* event) {
  QString url = URLAt(event->position().toPoint());
  if (!url.isEmpty()) {
    // The base class is called after the handler, so the handler must not delete this control
    // directly.
    if (OnURLClick) OnURLClick(this, url);
    else ShellOpen(url);
  }
  QWidget::mouseReleaseEvent(event);
}
