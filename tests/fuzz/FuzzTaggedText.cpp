// Tagged text: any text parses; what the writer makes of it reads back as the same characters
// with the same formats, and is written the same again. The format cannot carry everything a
// hostile text can set up: inside a link the link tag alone is written (so a link character
// keeps only the link's underline and colour, and text in a link colour is taken for a link's),
// line breaks take the format around them, list items outside a proper list are written as
// one, and marks are written as their colours.
#include <cstdio>

#include "FuzzTarget.h"
#include "foundation/TextTags.h"

namespace {
bool SameColor(TColor A, TColor B) { return A == B || (A != clNone && B != clNone && ColorToRGB(A) == ColorToRGB(B)); }

// The formats of the visible characters (the one record of an empty text only keeps a format
// for the layout: nothing is written for it).
bool SameFormats(const TTagsList& A, const TTagsList& B) {
  if (A.FText != B.FText || A.Items.size() != 1 || B.Items.size() != 1) return false;
  const TTags& a = A.Items[0];
  const TTags& b = B.Items[0];
  for (int i = 0; i < A.FText.size(); ++i) {
    if (A.FText[i] == u'\n' || A.FText[i] == u'\r') continue;
    if (a[i].Style != b[i].Style || !SameColor(a[i].Color, b[i].Color) || !SameColor(a[i].BgColor, b[i].BgColor) ||
        a[i].URL != b[i].URL || (a[i].ListItemID != 0) != (b[i].ListItemID != 0))
      return false;
  }
  return true;
}

// Whether every link character has the format its link tag gives (underline, and the link
// colour or, for a file link, the colour of a missing file), and no other character has a link
// colour (the writer takes it for the link's and leaves it to the link tag).
bool LinksInLinkFormat(const TTagsList& M) {
  for (int i = 0; i < M.FText.size(); ++i) {
    const TTag& t = M.Items[0][i];
    if (t.URL.isEmpty()) {
      if (t.Color == M.FURLColor || t.Color == M.FMissedURLColor || t.Color == clBlue) return false;
      continue;
    }
    if (!(t.Style & fsUnderline)) return false;
    if (t.Color != M.FURLColor && !(IsFileLink(t.URL) && t.Color == M.FMissedURLColor)) return false;
  }
  return true;
}
}  // namespace

QIRO_FUZZ_TARGET(taggedtext) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TTagsList first;
  first.SetTagText(text);
  const QString written = first.GetTagText();
  TTagsList second;
  second.SetTagText(written);
  const QString again = second.GetTagText();
  if (qEnvironmentVariableIsSet("QIRO_FUZZ_DEBUG"))
    std::fprintf(stderr, "text    %s\nwritten %s\nagain   %s\n", text.toUtf8().constData(), written.toUtf8().constData(),
                 again.toUtf8().constData());
  // The characters always come back.
  FUZZ_CHECK(second.FText == first.FText);
  FUZZ_CHECK(TagTextToText(text) == first.FText);
  if (LinksInLinkFormat(first)) {
    FUZZ_CHECK(SameFormats(first, second));
    FUZZ_CHECK(again == written);
  }
  if (!first.Items.empty() && !first.Items[0].Items.empty()) first.GetTagText(1, static_cast<int>(Size % 7));
}
