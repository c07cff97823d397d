// RTF hyperlink targets: any RTF survives collapsing and expanding; a link written into an RTF
// and read back is the same link.
#include <QString>
#include <map>

#include "FuzzTarget.h"
#include "model/notes/RtfLinks.h"

namespace {
QByteArray Field(const QByteArray& Target) {
  return "{\\field{\\*\\fldinst HYPERLINK \"" + Target + "\"}}{\\fldrslt x}}";
}
// A link whose backslashes all stand in runs of two (a server share and nothing else) reads as a
// twice-escaped one: the one case the reader cannot tell apart.
bool OnlySharePairs(const QString& Link) {
  bool lone = false, pairs = false;
  for (qsizetype i = 0; i < Link.size();) {
    qsizetype run = 0;
    while (i < Link.size() && Link[i] == u'\\') ++run, ++i;
    if (run == 0)
      ++i;
    else if (run % 2)
      lone = true;
    else
      pairs = true;
  }
  return pairs && !lone;
}
}  // namespace

QIRO_FUZZ_TARGET(rtflinks) {
  TFuzzInput in(Data, Size);
  const uint8_t mode = in.Byte();
  if (mode & 1) {
    // Arbitrary RTF: collapsing then expanding gives back the text collapsing started from, as
    // far as its links are ones that expanding writes.
    QByteArray rtf = in.Rest();
    std::map<int64_t, QString> links;
    QByteArray collapsed = rtf;
    CollapseRtfLinks(collapsed, [&](const QString& link) {
      const int64_t id = 1000 + static_cast<int64_t>(links.size());
      links[id] = link;
      return id;
    });
    QByteArray expanded = collapsed;
    ExpandRtfLinks(expanded, [&](int64_t id) {
      auto it = links.find(id);
      return it == links.end() ? QString() : it->second;
    });
    // Expanded links collapse to the same links again.
    std::map<int64_t, QString> again;
    CollapseRtfLinks(expanded, [&](const QString& link) {
      const int64_t id = 1000 + static_cast<int64_t>(again.size());
      again[id] = link;
      return id;
    });
    for (const auto& [id, link] : links)
      if (OnlySharePairs(link)) return;
    FUZZ_CHECK(again == links);
    FUZZ_CHECK(expanded == collapsed);
    return;
  }
  // A link of any text (as UTF-16 from the input) that starts with "qiro://": written into a
  // field and read back it is the same link.
  const QByteArray raw = in.Rest();
  QString link = QStringLiteral("qiro://") +
                 QString(reinterpret_cast<const QChar*>(raw.constData()), raw.size() / 2);
  // Text that the field cannot hold: its end ('"}') and "%20" (read as a blank).
  if (link.contains(QStringLiteral("\"}")) || link.contains(QStringLiteral("%20"))) return;
  if (OnlySharePairs(link)) return;
  QByteArray rtf = "{\\rtf1 " + Field("7") + "}";
  ExpandRtfLinks(rtf, [&](int64_t id) { return id == 7 ? link : QString(); });
  QString back;
  CollapseRtfLinks(rtf, [&](const QString& l) {
    back = l;
    return int64_t(7);
  });
  FUZZ_CHECK(back == link);
  FUZZ_CHECK(rtf == "{\\rtf1 " + Field("7") + "}");
}
