#pragma once
// Layout and drawing of tagged text (foundation/TextTags.h) with QPainter, the hit test of
// links, and TTagText, a label that shows its caption as tagged text and opens clicked links.
#include "foundation/TextTags.h"

#include <QPainter>
#include <climits>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>

// Text-format flags (the classic values, which callers pass as plain integers).
enum : int {
  DT_CENTER = 1,
  DT_RIGHT = 2,
  DT_VCENTER = 4,
  DT_BOTTOM = 8,
  DT_WORDBREAK = 16,
  DT_EXPANDTABS = 64,
  DT_CALCRECT = 1024,
  DT_END_ELLIPSIS = 32768,
};

/// A QColor from a colour value (system colours resolved).
QColor TColorToQColor(TColor color);
/// A colour value from a QColor.
TColor QColorToTColor(const QColor& color);
/// Points the system colours of the tagged text at the application palette.
void InstallPaletteColors();

class TDrawText {
 public:
  TTagsList FTags;  ///< one line per display line
  QStringList FText;  ///< the display lines' plain text
  int FFormat = 0;
  int FLineSpacing = 2;
  TColor FURLColor = clBlue;
  TColor FMissedURLColor = clRed;
  int FLastWidth = 0;
  int FMaxLines = 0;
  /// Colour of text without a colour of its own; clNone takes the painter's pen colour.
  TColor FDefColor = clNone;
  /// Background read where the painter's device cannot be read (a widget); clNone: window.
  TColor FBackground = clNone;

  /// Lays Text out in Rect and, unless DT_CALCRECT, draws it; the height of all lines.
  int DrawText(QPainter& Canvas, const QString& Text, bool UseSemibold, int Format, const QRect& Rect);
  /// The character under a point of the last layout; nullptr when none.
  const TTag* TagAt(int X, int Y) const;

 private:
  void PrepareLines(QPainter& canvas, const QString& text, int width);
  void WrapParagraph(QPainter& canvas, const QString& paragraph, int width);
  /// Fills the CharSpace of the line's records; stops once the width exceeds limit.
  int MeasureLine(QPainter& canvas, TTags& line, const QString& text, int limit = INT_MAX);
  void DrawLine(QPainter& canvas, int index, int width, int y, int x, const QRect& rect);
  QFont FontFor(TFontStyles style) const;
  TColor BackgroundAt(QPainter& canvas, int x, int y, const QRect& rect) const;
  TColor TextColorOn(const TTag& tag, TColor background) const;

  QFont FFont;
  TFontStyles FDefStyle = 0;
  TColor FDefaultColor = 0;
  bool FUseSemibold = false;
};

/// Draws tagged text with a temporary layout; the height of its lines (one line's height for
/// an empty text).
int DrawTagText(QPainter& Canvas, const QString& Text, const QRect& Rect, int LineSpacing, TColor URLColor,
                int Format, TColor DefColor = clNone);
/// The link target under (X, Y) when Text is laid out in Rect; empty when none.
QString GetTagTextURL(QPainter& Canvas, const QString& Text, const QRect& Rect, int LineSpacing, int X, int Y,
                      int Format);

/// A label showing its caption as tagged text; a click on a link calls OnURLClick or, without
/// a handler, opens the link with the desktop.
class TTagText : public QWidget {
  Q_OBJECT
 public:
  explicit TTagText(QWidget* parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  int LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(int value);
  TColor URLColor() const { return FURLColor; }
  void SetURLColor(TColor value);
  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor value);
  Qt::CursorShape JumpCursor() const { return FJumpCursor; }
  void SetJumpCursor(Qt::CursorShape value) { FJumpCursor = value; }

  /// The link under a point of the control; empty when none.
  QString URLAt(const QPoint& pos);

  std::function<void(QObject* sender, const QString& url)> OnURLClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString FCaption;
  int FLineSpacing = 2;
  TColor FURLColor = clBlue;
  TColor FFontColor = clWindowText;
  Qt::CursorShape FJumpCursor = Qt::PointingHandCursor;
};
