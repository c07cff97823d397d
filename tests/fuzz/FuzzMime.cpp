// The MIME source parser and its save: any source parses; a saved message parses and saves to
// the same bytes; every part's body decodes.
#include <QList>

#include "FuzzTarget.h"
#include "mail/MimeMessage.h"

namespace {
QList<QByteArray> Lines(const QByteArray& Source) {
  QList<QByteArray> lines = Source.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  for (QByteArray& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  return lines;
}
}  // namespace

QIRO_FUZZ_TARGET(mime) {
  const QByteArray source(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  TMimeMessage first;
  first.Load(Lines(source));
  first.DecodedBody();
  first.FindBodyPart(-1);
  for (const TMimePart& p : first.Parts) p.DecodedBody();
  const QByteArray saved = first.SaveToBytes();
  TMimeMessage second;
  second.Load(Lines(saved));
  FUZZ_CHECK(second.Parts.size() == first.Parts.size());
  FUZZ_CHECK(second.SaveToBytes() == saved);
}
