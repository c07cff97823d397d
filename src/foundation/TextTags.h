#pragma once
// Tagged text: plain text with a few HTML-like tags (bold, italic, underline, strike-through,
// text and background colour, links, marks, lists). Item titles are stored in this format, so
// the parser and the writer must stay compatible with what databases already hold.
//
// The model keeps one formatting record (TTag) per visible character, grouped in lines (TTags)
// inside a TTagsList. Colours are 32-bit values in the classic encoding 0x00BBGGRR, or a system
// colour (clSystemColor | index) resolved through SysColorToRGB, which the GUI library points
// at the application palette.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

using TColor = int32_t;
using TFontStyles = uint8_t;

enum : TFontStyles { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;

/// The light yellow of marked text on dark windows.
constexpr TColor clMarkBackground = 0x0080EEFF;

/// A colour as 0x00BBGGRR: system colours resolved, clNone/clDefault give black.
TColor ColorToRGB(TColor color);
/// Replaces the resolver of system colours (argument: the system colour index, result
/// 0x00BBGGRR); an empty function restores the classic defaults.
void SetSysColorSource(std::function<TColor(int index)> source);

/// (0.299 R + 0.587 G + 0.114 B) / 255 of the colour's RGB value.
float Brigtness(TColor color);
/// The three channels differ by less than 4 in total.
bool Similar(TColor color1, TColor color2);
/// "#RRGGBB" (any hexadecimal number), or a colour name without its "cl" prefix ("red",
/// "navy", "window", any case). False for anything else; color is then unchanged.
bool StrToColor(const QString& s, TColor& color);
/// "#rrggbb" of a colour (system colours resolved).
QString ColorToHTML(TColor color);

/// One visible character.
struct TTag {
  TFontStyles Style = 0;
  TColor Color = 0;
  /// Same style, colour and background as the character before (the layout cuts runs here).
  bool Default = false;
  int CharSpace = 0;  ///< advance width in pixels, filled by the layout
  QString URL;        ///< link target; empty outside links
  /// 0 outside lists; upper 16 bits (signed) number the list, negative for bulleted lists;
  /// lower 16 bits count the items.
  int32_t ListItemID = 0;
  TColor BgColor = clNone;

  void Assign(const TTag& source) { *this = source; }
  bool SameFormat(const TTag& other) const {
    return Style == other.Style && Color == other.Color && BgColor == other.BgColor;
  }
};

/// One display line.
class TTags {
 public:
  std::vector<TTag> Items;
  int FPosX = 0;  ///< x at which the line was last drawn

  int Count() const { return static_cast<int>(Items.size()); }
  TTag& operator[](int i) { return Items[static_cast<size_t>(i)]; }
  const TTag& operator[](int i) const { return Items[static_cast<size_t>(i)]; }
  /// Sum of CharSpace from StartPos to EndPos (inclusive); 0 when EndPos < StartPos.
  int Width(int StartPos, int EndPos) const;
};

class TTagsList {
 public:
  TTagsList();

  std::vector<TTags> Items;  ///< the lines

  TColor FDefColor = 0;
  TFontStyles FDefStyle = 0;
  TColor FLastColor = 0;
  TColor FLastBgColor = clNone;
  TFontStyles FLastStyle = 0;
  TColor FPrevColor = 0;
  int FPosY = 0;
  int FLineHeight = 0;
  QString FText;  ///< plain text of the last parsed text
  TColor FURLColor = clBlue;
  TColor FMissedURLColor = clRed;
  bool FUseSemibold = false;
  /// Write every font tag between closing and reopening style tags.
  bool FFontCloseTags = false;

  /// Stores the defaults and removes all lines.
  void SetDefaults(TColor DefColor, TFontStyles DefStyle);
  /// Parses tagged text into the last line (a first line is created when there is none).
  void SetTagText(const QString& Value);
  /// Writes the first line back as tagged text.
  QString GetTagText() const { return GetTagText(0, -1); }
  /// Writes Count characters of the first line from Start (Count < 0: to the end).
  QString GetTagText(int Start, int Count) const;
  QString Text() const { return GetTagText(); }
  void SetText(const QString& Value) { SetTagText(Value); }

  int Count() const { return static_cast<int>(Items.size()); }
  TTags& Last() { return Items.back(); }

  // Line operations of the layout.
  /// Appends a record to the last line (creating the first line when there is none).
  TTag& AddTag(const TTag& tag);
  /// The record before the last one, looking back across one line break; nullptr when none.
  TTag* PrevTag();
  /// Starts a new line, only when a line exists.
  void NewLine();
  /// Moves the records of the last line from Index on to a new line.
  void SplitLast(int Index);

 private:
  void MarkListMarkers(TTags& line, int first);
};

/// The plain text of a tagged text.
QString TagTextToText(const QString& Value);

/// True for a link target naming a local file or folder ("C:..." or "\\...").
bool IsFileLink(const QString& url);
/// Whether a file link's target exists; tests may replace the check.
void SetFileLinkExistsCheck(std::function<bool(const QString&)> check);
