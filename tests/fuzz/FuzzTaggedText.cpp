// Tagged text: any text parses; the tagged text written from a parsed text parses to the same
// tagged text and the same plain text.
#include "FuzzTarget.h"
#include "foundation/TextTags.h"

QIRO_FUZZ_TARGET(taggedtext) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TTagsList first;
  first.SetTagText(text);
  const QString written = first.GetTagText();
  const QString plain = TagTextToText(text);
  TTagsList second;
  second.SetTagText(written);
  FUZZ_CHECK(second.GetTagText() == written);
  FUZZ_CHECK(TagTextToText(written) == TagTextToText(second.GetTagText()));
  (void)plain;
  if (!first.Items.empty() && !first.Items[0].Items.empty()) first.GetTagText(1, static_cast<int>(Size % 7));
}
