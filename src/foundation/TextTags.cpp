/*
 * Turns a small HTML-like markup into plain text plus one format record per character, and writes
 * such records back as markup. SetTagText scans its input once and stamps the current state
 * (style, colours, link, list item) on each character it emits; GetTagText compares each record
 * with its neighbours and writes tags only where they differ. The writer pairs the first line of
 * Items with FText, the text of the latest parse, so it suits a list holding a single parsed text.
 * SetDefaults belongs before the first parse, and a NewLine between two parses makes the second go
 * on in the style and colours the first ended with. The colour functions resolve names, hex values
 * and system colours for both directions.
 */
#include "foundation/TextTags.h"

#include <QFileInfo>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace {

// RGB (0xRRGGBB) <-> colour value (0x00BBGGRR).
constexpr TColor SwapRB(uint32_t v) {
  // The swap is its own inverse, so it serves both directions, and it drops the top byte: 0x0078D7
  // becomes 0xD77800.
  return static_cast<TColor>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// The classic system colours (RGB), by index; used until the GUI installs the palette.
constexpr uint32_t kClassicSysColors[31] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// Guards g_sysSource, which is read on each system colour lookup.
std::mutex g_sysMutex;
std::function<TColor(int)> g_sysSource;
std::function<bool(const QString&)> g_fileExists;

// Name must be lower case, because StrToColor lowers its input before comparing. Value is either
// 0x00BBGGRR or clSystemColor with the palette index in the low byte.
struct TColorName {
  const char* Name;
  TColor Value;
};
// The colour names of the format, without their "cl" prefix.
const TColorName kColorNames[] = {
    {"black", clBlack},
    {"maroon", clMaroon},
    {"green", clGreen},
    {"olive", clOlive},
    {"navy", clNavy},
    {"purple", clPurple},
    {"teal", clTeal},
    {"gray", clGray},
    {"silver", clSilver},
    {"red", clRed},
    {"lime", clLime},
    {"yellow", clYellow},
    {"blue", clBlue},
    {"fuchsia", clFuchsia},
    {"aqua", clAqua},
    {"ltgray", clSilver},
    {"dkgray", clGray},
    {"white", clWhite},
    {"moneygreen", 0xC0DCC0},
    {"skyblue", 0xF0CAA6},
    {"cream", 0xF0FBFF},
    {"medgray", 0xA4A0A0},
    {"scrollbar", clSystemColor | 0},
    {"background", clSystemColor | 1},
    {"activecaption", clSystemColor | 2},
    {"inactivecaption", clSystemColor | 3},
    {"menu", clSystemColor | 4},
    {"window", clSystemColor | 5},
    {"windowframe", clSystemColor | 6},
    {"menutext", clSystemColor | 7},
    {"windowtext", clSystemColor | 8},
    {"captiontext", clSystemColor | 9},
    {"activeborder", clSystemColor | 10},
    {"inactiveborder", clSystemColor | 11},
    {"appworkspace", clSystemColor | 12},
    {"highlight", clSystemColor | 13},
    {"highlighttext", clSystemColor | 14},
    {"btnface", clSystemColor | 15},
    {"btnshadow", clSystemColor | 16},
    {"graytext", clSystemColor | 17},
    {"btntext", clSystemColor | 18},
    {"inactivecaptiontext", clSystemColor | 19},
    {"btnhighlight", clSystemColor | 20},
    {"3ddkshadow", clSystemColor | 21},
    {"3dlight", clSystemColor | 22},
    {"infotext", clSystemColor | 23},
    {"infobk", clSystemColor | 24},
    {"hotlight", clSystemColor | 26},
    {"gradientactivecaption", clSystemColor | 27},
    {"gradientinactivecaption", clSystemColor | 28},
    {"menuhighlight", clSystemColor | 29},
    {"menubar", clSystemColor | 30},
    {"none", clNone},
    {"default", clDefault},
};

// The channel helpers expect a colour already resolved by ColorToRGB, with red in the low byte:
// 0xD77800 has red 0, green 0x78 and blue 0xD7.
int R(TColor c) { return c & 0xFF; }
int G(TColor c) { return (c >> 8) & 0xFF; }
int B(TColor c) { return (c >> 16) & 0xFF; }

// The value of an attribute: surrounding double quotes removed, doubled quotes undoubled.
QString Dequote(const QString& v) {
  if (!v.startsWith(QLatin1Char('"'))) return v;
  QString out;
  for (int i = 1; i < v.size(); ++i) {
    if (v[i] == QLatin1Char('"')) {
      if (i + 1 < v.size() && v[i + 1] == QLatin1Char('"')) {
        out += QLatin1Char('"');
        ++i;
      } else {
        // A lone quote ends the value and whatever follows it is dropped; without a closing quote
        // the value runs to the end of the text.
        break;
      }
    } else {
      out += v[i];
    }
  }
  return out;
}

// Keeps the low 32 bits; going through unsigned types avoids signed overflow in the list
// arithmetic.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
int Upper(int32_t id) { return id >> 16; }
int Sign(int32_t id) { return (id > 0) - (id < 0); }
// Items of one list share sign and upper half: the first bulleted list numbers its items -65537,
// -65538 and so on, which all shift to -2, while the next bulleted one shifts to a lower value.
bool SameList(int32_t a, int32_t b) { return Sign(a) == Sign(b) && Upper(a) == Upper(b); }

// The parser's state while scanning one text.
struct TParseState {
  TFontStyles Style = 0;
  TColor Color = 0;
  TColor BgColor = clNone;
  QString URL;
  bool Mark = false;
  // Lists opened so far in this parse. It is not lowered when a list closes, so two lists in a row
  // get different numbers.
  int Lists = 0;
  // The number of the open list, positive for a numbered one, negative for a bulleted one, 0
  // outside lists.
  int32_t CurList = 0;
  // The id given out last: the list number in the upper half, the item's count within the list in
  // the lower.
  int32_t Counter = 0;
  int32_t Item = 0;
};

// Expects a lower-case name and leaves style untouched when it returns false.
bool StyleOf(const QString& name, TFontStyles& style) {
  if (name == u"b" || name == u"bold" || name == u"strong") style = fsBold;
  else if (name == u"i" || name == u"italic") style = fsItalic;
  else if (name == u"u" || name == u"underline") style = fsUnderline;
  else if (name == u"s" || name == u"strike") style = fsStrikeOut;
  else return false;
  return true;
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color == clNone || color == clDefault) return 0;
  // A top byte of 0xFF marks a system colour, whose palette index is the low byte.
  if ((static_cast<uint32_t>(color) & 0xFF000000u) == 0xFF000000u) {
    int index = color & 0xFF;
    {
      std::lock_guard<std::mutex> lock(g_sysMutex);
      // The source runs with the mutex held, so it must not ask ColorToRGB for a system colour
      // itself or replace the source: the mutex is not recursive.
      if (g_sysSource) return g_sysSource(index) & 0xFFFFFF;
    }
    // Without a source the built-in table answers, for example 0xD77800 for index 13; an index
    // past its end gives black.
    return index < 31 ? SwapRB(kClassicSysColors[index]) : 0;
  }
  return color & 0xFFFFFF;
}

void SetSysColorSource(std::function<TColor(int)> source) {
  // An empty function is allowed and brings the built-in table back.
  std::lock_guard<std::mutex> lock(g_sysMutex);
  g_sysSource = std::move(source);
}

float Brigtness(TColor color) {
  TColor c = ColorToRGB(color);
  // The weights add up to 1, so the result runs from 0 for black to 1 for white; pure green gives
  // 0.587.
  return static_cast<float>((0.299 * R(c) + 0.587 * G(c) + 0.114 * B(c)) / 255.0);
}

bool Similar(TColor color1, TColor color2) {
  TColor a = ColorToRGB(color1), b = ColorToRGB(color2);
  // The differences are summed over the channels: 1 in each channel (3 in total) still counts as
  // similar, 2 in one and 1 in both others (4) does not.
  return std::abs(R(a) - R(b)) + std::abs(G(a) - G(b)) + std::abs(B(a) - B(b)) < 4;
}

bool StrToColor(const QString& s, TColor& color) {
  if (s.startsWith(QLatin1Char('#'))) {
    bool ok = false;
    uint v = s.mid(1).toUInt(&ok, 16);
    if (!ok) return false;
    // The digits are in RGB order, so "#FF0000" is stored as 0x0000FF. On failure the caller's
    // colour keeps its old value.
    color = SwapRB(v & 0xFFFFFF);
    return true;
  }
  QString name = s.toLower();
  for (const TColorName& c : kColorNames) {
    if (name == QLatin1String(c.Name)) {
      color = c.Value;
      return true;
    }
  }
  return false;
}

QString ColorToHTML(TColor color) {
  // Resolving first means a system colour is written as the fixed RGB value it has at this moment,
  // and clNone as "#000000".
  TColor c = ColorToRGB(color);
  uint rgb = (static_cast<uint>(R(c)) << 16) | (static_cast<uint>(G(c)) << 8) | static_cast<uint>(B(c));
  return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

bool IsFileLink(const QString& url) {
  // A drive letter with a colon or a leading double backslash is enough. "http:" does not match,
  // since its second character is not a colon.
  return (url.size() >= 2 && url[0].isLetter() && url[1] == QLatin1Char(':')) ||
         url.startsWith(QLatin1String("\\\\"));
}

void SetFileLinkExistsCheck(std::function<bool(const QString&)> check) { g_fileExists = std::move(check); }

static bool FileLinkExists(const QString& url) {
  if (g_fileExists) return g_fileExists(url);
  return QFileInfo::exists(url);
}

int TTags::Width(int StartPos, int EndPos) const {
  int w = 0;
  // EndPos is inclusive and positions outside the line are skipped, so a reversed range gives 0.
  for (int i = std::max(StartPos, 0); i <= EndPos && i < Count(); ++i) w += Items[static_cast<size_t>(i)].CharSpace;
  return w;
}

TTagsList::TTagsList() = default;

void TTagsList::SetDefaults(TColor DefColor, TFontStyles DefStyle) {
  FDefColor = DefColor;
  FDefStyle = DefStyle;
  // Dropping the lines makes the next SetTagText start from these defaults instead of the format
  // the last parse ended with.
  Items.clear();
}

TTag& TTagsList::AddTag(const TTag& tag) {
  if (Items.empty()) Items.emplace_back();
  Items.back().Items.push_back(tag);
  return Items.back().Items.back();
}

TTag* TTagsList::PrevTag() {
  if (Items.empty()) return nullptr;
  TTags& last = Items.back();
  if (last.Count() >= 2) return &last[last.Count() - 2];
  // Looks back over one line break only: if the line before is empty there is no previous tag,
  // even when earlier lines have some.
  if (last.Count() == 1 && Items.size() >= 2) {
    TTags& prev = Items[Items.size() - 2];
    if (prev.Count() > 0) return &prev[prev.Count() - 1];
  }
  return nullptr;
}

void TTagsList::NewLine() {
  // An empty list stays empty, because AddTag and SetTagText create the first line themselves.
  if (!Items.empty()) Items.emplace_back();
}

void TTagsList::SplitLast(int Index) {
  if (Items.empty()) return;
  TTags moved;
  {
    TTags& last = Items.back();
    // An index outside the line moves nothing and just starts an empty line. Otherwise, with 5
    // tags and Index 2, the old line keeps tags 0 and 1 and the new one gets 2 to 4.
    if (Index < 0 || Index >= last.Count()) {
      Items.emplace_back();
      return;
    }
    moved.Items.assign(std::make_move_iterator(last.Items.begin() + Index), std::make_move_iterator(last.Items.end()));
    // Default on a tag after the first says that it has the format of the tag before it. That tag
    // stays behind on the old line, so its format is copied over.
    if (moved.Items.front().Default && Index > 0) {
      const TTag& before = last[Index - 1];
      moved.Items.front().Style = before.Style;
      moved.Items.front().Color = before.Color;
      moved.Items.front().BgColor = before.BgColor;
    }
    last.Items.erase(last.Items.begin() + Index, last.Items.end());
  }
  // Done after the inner block, so that the reference to the last line is no longer in use when
  // adding a line moves the lines in memory.
  Items.push_back(std::move(moved));
}

void TTagsList::SetTagText(const QString& Value) {
  TParseState st;
  // With more than one line the parse continues the previous format. Only style and colours carry
  // over; link, mark and list state start afresh. FPrevColor is left alone, so the end tag of a
  // link opened in an earlier line can still restore the colour from before it.
  if (Items.size() > 1) {
    st.Style = FLastStyle;
    st.Color = FLastColor;
    st.BgColor = FLastBgColor;
  } else {
    st.Style = FDefStyle;
    st.Color = FDefColor;
    st.BgColor = clNone;
    FPrevColor = FDefColor;
  }
  if (Items.empty()) Items.emplace_back();
  TTags& line = Items.back();
  // Where this call's characters begin in the line: character p of the new plain text belongs to
  // record first + p.
  const int first = line.Count();

  // Mark colours depend on the window colour only, which does not change during a parse.
  const bool lightWindow = Brigtness(clWindow) >= 0.5f;

  // A recognized tag changes the state and disappears from the text; anything else is text.
  auto applyTag = [&](QStringView tag) -> bool {
    // No tag name is longer than "underline": the blank after a name is looked for only that
    // far, and longer text is never a tag and is not copied.
    const qsizetype sp = tag.left(11).indexOf(QLatin1Char(' '));
    QStringView namePart = sp < 0 ? tag : tag.left(sp);
    bool closing = namePart.startsWith(QLatin1Char('/'));
    if (closing) namePart = namePart.mid(1);
    if (namePart.size() > 9) return false;
    QString name = namePart.toString().toLower();
    QString attrName, attrValue;
    bool hasAttr = false;
    if (sp >= 0) {
      QStringView attrText = tag.mid(sp + 1);
      // Only one attribute is read and everything after the first "=" is its value. Text after a
      // quoted value is dropped by Dequote, but after an unquoted colour it spoils the name, and
      // the tag stays text.
      const qsizetype eq = attrText.indexOf(QLatin1Char('='));
      if (eq >= 0) {
        hasAttr = true;
        attrName = attrText.left(eq).toString().toLower();
        attrValue = Dequote(attrText.mid(eq + 1).toString());
      }
    }
    TFontStyles style;
    if (StyleOf(name, style)) {
      // Styles are flags, not a stack: one end tag switches a style off however often it was
      // opened.
      if (closing) st.Style &= static_cast<TFontStyles>(~style);
      else st.Style |= style;
      return true;
    }
    if (name == u"font" || name == u"fb") {
      TColor& target = name == u"font" ? st.Color : st.BgColor;
      if (closing) {
        // The end tag returns to the default colour, not to that of an enclosing font tag.
        target = name == u"font" ? FDefColor : clNone;
        return true;
      }
      TColor c;
      if (!hasAttr || attrName != u"color" || !StrToColor(attrValue, c)) return false;
      target = c;
      return true;
    }
    if (name == u"a") {
      if (closing) {
        // This also ends an underline opened before the link. GetTagText therefore closes its own
        // underline before a link and opens it again afterwards.
        st.Style &= static_cast<TFontStyles>(~fsUnderline);
        st.Color = FPrevColor;
        st.URL.clear();
        return true;
      }
      if (!hasAttr || attrName != u"href" || attrValue.isEmpty()) return false;
      st.Style |= fsUnderline;
      // Links do not nest: one opened inside another replaces it, and its end returns to the
      // colour from before the first (not to the link colour, which nothing would write back).
      if (st.URL.isEmpty()) FPrevColor = st.Color;
      st.Color = IsFileLink(attrValue) && !FileLinkExists(attrValue) ? FMissedURLColor : FURLColor;
      st.URL = attrValue;
      return true;
    }
    if (name == u"m") {
      st.Mark = !closing;
      return true;
    }
    if (name == u"ul" || name == u"ol") {
      if (closing) {
        st.CurList = 0;
      } else {
        ++st.Lists;
        st.CurList = name == u"ul" ? -st.Lists : st.Lists;
        // The second list, if numbered, starts its counter at 2 x 65536 = 131072, so its items
        // become 131073, 131074 and so on; a bulleted list counts downwards from its negative
        // start.
        st.Counter = Wrap(static_cast<int64_t>(st.CurList) * 65536);
      }
      return true;
    }
    if (name == u"li") {
      if (closing) {
        st.Item = 0;
      } else {
        st.Item = Wrap(static_cast<int64_t>(st.Counter) + (st.CurList > 0 ? 1 : -1));
        st.Counter = st.Item;
      }
      return true;
    }
    // An unknown name leaves the state alone, and the caller then emits the "<" and what follows
    // as ordinary text.
    return false;
  };

  QString plain;
  plain.reserve(Value.size());
  auto put = [&](QChar ch) {
    plain += ch;
    TTag t;
    t.Style = st.Style;
    t.URL = st.URL;
    t.ListItemID = st.Item;
    // Mark colours replace the state's colours only on the emitted record. The state keeps its
    // own, so they return when the mark ends.
    if (st.Mark) {
      t.Color = lightWindow ? clHighlightText : clBlack;
      t.BgColor = lightWindow ? clHighlight : clMarkBackground;
    } else {
      t.Color = st.Color;
      t.BgColor = st.BgColor;
    }
    line.Items.push_back(std::move(t));
  };

  const int n = Value.size();
  // The next ">" is searched once per ">" rather than once per "<", so that a text full of
  // "<" without ">" is still read in one pass.
  int nextGt = -2;
  for (int i = 0; i < n;) {
    QChar c = Value[i];
    if (c == QLatin1Char('<')) {
      // -2 means not searched yet and -1 that no ">" is left. With "<" at 2 and 6 and ">" at 8,
      // the first search finds 8 and the second "<" reuses it.
      if (nextGt != -1 && nextGt <= i) nextGt = Value.indexOf(QLatin1Char('>'), i + 1);
      const int j = nextGt;
      // The test rejects both a missing ">" and an empty pair of brackets.
      if (j > i + 1 && applyTag(QStringView(Value).mid(i + 1, j - i - 1))) {
        i = j + 1;
        continue;
      }
    } else if (c == QLatin1Char('&')) {
      if (QStringView(Value).mid(i, 4) == u"&lt;") {
        put(QLatin1Char('<'));
        i += 4;
        continue;
      }
      if (QStringView(Value).mid(i, 4) == u"&gt;") {
        put(QLatin1Char('>'));
        i += 4;
        continue;
      }
    }
    put(c);
    ++i;
  }
  if (plain.isEmpty()) {
    // An empty line keeps its format.
    TTag t;
    t.Style = st.Style;
    t.Color = st.Color;
    t.BgColor = st.BgColor;
    t.URL = st.URL;
    t.ListItemID = st.Item;
    line.Items.push_back(std::move(t));
  }
  FText = plain;
  // Must come before Default is worked out, since it changes the background of some records that
  // are compared below.
  MarkListMarkers(line, first);

  for (int k = first; k < line.Count(); ++k) {
    // The first record of this call is measured against the list's defaults, each later one
    // against its predecessor.
    if (k == first) {
      TTag def;
      def.Style = FDefStyle;
      def.Color = FDefColor;
      line[k].Default = line[k].SameFormat(def);
    } else {
      line[k].Default = line[k].SameFormat(line[k - 1]);
    }
  }
  FLastStyle = st.Style;
  FLastColor = st.Color;
  FLastBgColor = st.BgColor;
}

// The layout inserts a marker ("●\t" or "n.\t") at the start of every list item; the marker is
// drawn without the item's background.
void TTagsList::MarkListMarkers(TTags& line, int first) {
  const int n = FText.size();
  int32_t prev = 0;
  for (int p = 0; p < n && first + p < line.Count();) {
    int32_t id = line[first + p].ListItemID;
    // A changed, non-zero id means that a new item starts here, the only place where a marker is
    // looked for.
    if (id != 0 && id != prev) {
      // The lower half of a numbered item's id is its number: 65546 is item 10 of the first list,
      // with the marker "10." and a tab.
      QString marker = id < 0 ? QStringLiteral("\u25CF\t") : QString::number(id & 0xFFFF) + QStringLiteral(".\t");
      if (QStringView(FText).mid(p, marker.size()) == marker) {
        for (int k = 0; k < marker.size() && first + p + k < line.Count(); ++k) line[first + p + k].BgColor = clNone;
        p += marker.size();
        // Taking the id from the marker's last character keeps the rest of the same item from
        // being tested for another marker.
        prev = line[std::min(first + p - 1, line.Count() - 1)].ListItemID;
        continue;
      }
    }
    prev = id;
    ++p;
  }
}

QString TTagsList::GetTagText(int Start, int Count) const {
  QString out;
  if (Items.empty()) return out;
  const TTags& line = Items.front();
  // An empty text still has one record to hold its format but no character, so the shorter length
  // counts.
  int end = std::min(static_cast<int>(FText.size()), line.Count());
  // The end is worked out before a negative Start is raised to 0, so Start -2 with Count 5 covers
  // characters 0 to 2. A negative Count means up to the end.
  if (Count >= 0) end = std::min(end, Start + Count);
  if (Start < 0) Start = 0;

  auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
  auto isLinkColor = [this](TColor c) { return c == FURLColor || c == FMissedURLColor || c == clBlue; };
  // Underline of a link character comes from the link tag itself; only other underline is
  // written as <u>, so that underline right after a link survives a round trip.
  auto ownUnderline = [](const TTag* t) { return t && (t->Style & fsUnderline) && t->URL.isEmpty(); };
  auto fontTag = [&](const TTag& r, const QString& tag) {
    if (!FFontCloseTags) {
      out += tag;
      return;
    }
    // With FFontCloseTags set, the open styles are closed before the font tag and reopened after
    // it, in mirrored order, so that no style tag spans a font tag.
    TFontStyles s = r.Style;
    if (!ownUnderline(&r)) s &= static_cast<TFontStyles>(~fsUnderline);
    if (s & fsStrikeOut) out += u"</s>";
    if (s & fsUnderline) out += u"</u>";
    if (s & fsItalic) out += u"</i>";
    if (s & fsBold) out += u"</b>";
    out += tag;
    if (s & fsBold) out += u"<b>";
    if (s & fsItalic) out += u"<i>";
    if (s & fsUnderline) out += u"<u>";
    if (s & fsStrikeOut) out += u"<s>";
  };

  // The last character compared, null at the start. The blank record kNone stands in for a missing
  // neighbour at either end, so formats still open at the last character get closed.
  const TTag* P = nullptr;
  static const TTag kNone;
  for (int i = Start; i < end;) {
    const TTag& r = line[i];
    const TTag& p = P ? *P : kNone;
    const bool linkStarts = !r.URL.isEmpty() && r.URL != p.URL;

    if (r.ListItemID != 0 && (!P || !SameList(r.ListItemID, p.ListItemID)))
      out += r.ListItemID < 0 ? u"<ul>" : u"<ol>";
    if (r.ListItemID != 0 && r.ListItemID != p.ListItemID) out += u"<li>";
    if ((r.Style & fsBold) && !(p.Style & fsBold)) out += u"<b>";
    if ((r.Style & fsItalic) && !(p.Style & fsItalic)) out += u"<i>";
    if (ownUnderline(&r) && !ownUnderline(P)) out += u"<u>";
    if ((r.Style & fsStrikeOut) && !(p.Style & fsStrikeOut)) out += u"<s>";
    // Colour 0 is written without a tag. A link colour that begins with its link is left out too,
    // because the reader sets it itself on opening the link.
    if (r.Color != 0 && r.Color != p.Color && !(isLinkColor(r.Color) && linkStarts))
      fontTag(r, QStringLiteral("<font color=\"%1\">").arg(ColorToHTML(r.Color)));
    if (r.BgColor != clNone && r.BgColor != p.BgColor)
      out += QStringLiteral("<fb color=\"%1\">").arg(ColorToHTML(r.BgColor));
    if (linkStarts) {
      // A quote inside the target is doubled: the reader undoubles it.
      QString url = r.URL;
      url.replace(QLatin1Char('"'), QLatin1String("\"\""));
      out += QStringLiteral("<a href=\"%1\">").arg(url);
    }

    QChar c = FText[i];
    if (c == QLatin1Char('<')) out += u"&lt;";
    else if (c == QLatin1Char('>')) out += u"&gt;";
    else out += c;
    // "&" has no entity of its own: before "lt;" or "gt;" it would read back as "<" or ">". An
    // empty mark-off tag keeps them apart; it changes nothing, as the writer never turns a
    // mark on.
    if (c == QLatin1Char('&') && i + 3 < end &&
        (QStringView(FText).mid(i + 1, 3) == u"lt;" || QStringView(FText).mid(i + 1, 3) == u"gt;"))
      out += u"</m>";

    // Line breaks after a character are skipped together with it, and their own formats are not
    // looked at.
    int j = i + 1;
    while (j < end && isBreak(FText[j])) ++j;
    QString breaks = FText.mid(i + 1, j - i - 1);
    const TTag* N = j < end ? &line[j] : nullptr;
    const TTag& nx = N ? *N : kNone;
    // Breaks between two characters go before the end tags, and so inside the formatting that ends
    // here; trailing breaks are written after all end tags instead.
    if (N) out += breaks;

    const bool linkEnds = !r.URL.isEmpty() && r.URL != nx.URL;
    if (linkEnds) out += u"</a>";
    if (r.BgColor != clNone && r.BgColor != nx.BgColor) out += u"</fb>";
    // Mirrors the opening rule: a link colour that ends with its link gets no end tag of its own.
    if (r.Color != 0 && r.Color != nx.Color && !(isLinkColor(r.Color) && linkEnds))
      fontTag(r, QStringLiteral("</font>"));
    if ((r.Style & fsStrikeOut) && !(nx.Style & fsStrikeOut)) out += u"</s>";
    if (ownUnderline(&r) && !ownUnderline(N)) out += u"</u>";
    if ((r.Style & fsItalic) && !(nx.Style & fsItalic)) out += u"</i>";
    if ((r.Style & fsBold) && !(nx.Style & fsBold)) out += u"</b>";
    if (r.ListItemID != 0 && r.ListItemID != nx.ListItemID) out += u"</li>";
    // The list is closed only when the next character lies in another list or in none; a new item
    // of the same list closes just the item.
    if (r.ListItemID != 0 && (!N || !SameList(r.ListItemID, nx.ListItemID)))
      out += r.ListItemID < 0 ? u"</ul>" : u"</ol>";
    if (!N) out += breaks;

    P = &r;
    i = j;
  }
  return out;
}

QString TagTextToText(const QString& Value) {
  if (Value.isEmpty()) return QString();
  TTagsList list;
  // A full parse whose formats are discarded with the list; links to files are still checked for
  // existence on the way.
  list.SetTagText(Value);
  return list.FText;
}
