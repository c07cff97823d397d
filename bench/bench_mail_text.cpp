// bench-deps: qiro_mail
// Header parsing over 100,000 message sources: splitting, the source parse (header lines,
// dates, body length), the decoded header values a message list shows, and threading ids.
#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "mail/CharSets.h"
#include "mail/Headers.h"
#include "mail/MimeHeaders.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds one message whose headers cover the awkward cases: folded lines, encoded words in both Q
// and B form, a quoted comma and several trace lines. The index changes ids and addresses so that
// the messages differ.
QByteArray Source(int i) {
  QByteArray s;
  s += "Received: from mx" + QByteArray::number(i % 97) + ".example.org (mx.example.org [192.0.2.1])\r\n";
  s += "\tby inbox.example.net with ESMTP id " + QByteArray::number(i) + "; Tue, 1 Jul 2003 10:52:40 +0200\r\n";
  s += "Received: from [10.0.0.5] by mx.example.org; Tue, 1 Jul 2003 08:52:38 +0000\r\n";
  // This trace line has no semicolon before its date, unlike the two above, so the date has to be
  // found without that separator.
  s += "Received: from relay by relay.example.net id 9 Mon, 30 Jun 2003 11:59:00 +0000\r\n";
  s += "Date: Tue, 1 Jul 2003 10:52:37 +0200\r\n";
  s += "From: =?ISO-8859-1?Q?Andr=E9?= Muster <andre" + QByteArray::number(i) + "@example.org>\r\n";
  // The comma inside the quotes belongs to the name, so this header holds three addresses, not
  // four; the third follows on a folded line.
  s += "To: \"Doe, Bob\" <bob@example.net>, carol@example.net,\r\n =?utf-8?B?w4lsaXNl?= <elise@example.net>\r\n";
  s += "Cc: dave@example.net\r\n";
  // The two bytes of one UTF-8 letter, C3 and 9F, are split between two encoded words. Decoding
  // each word by itself would break the letter; the bytes must be joined before the charset is
  // applied.
  s += "Subject: =?utf-8?Q?Gr=C3=BC=C3?=\r\n =?utf-8?Q?=9Fe_aus_K=C3=B6ln_" + QByteArray::number(i) + "?=\r\n";
  s += "Message-ID: <" + QByteArray::number(i) + ".1234@example.org>\r\n";
  s += "In-Reply-To: <" + QByteArray::number(i - 1) + ".1234@example.org>\r\n";
  s += "References: <a@example.net> <b@example.net> <" + QByteArray::number(i - 1) + ".1234@example.org>\r\n";
  s += "X-Priority: 3\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n";
  s += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  // Forty lines of 73 bytes make a body of 2,920 bytes, so every source is longer than the 2,000
  // bytes taken from it in the charset stage.
  for (int k = 0; k < 40; ++k) s += "A line of body text that runs on for about seventy characters, no more.\r\n";
  return s;
}

}  // namespace

int main() {
  const int n = 100000;
  std::vector<QByteArray> sources;
  sources.reserve(n);
  qsizetype bytes = 0;
  for (int i = 0; i < n; ++i) {
    sources.push_back(Source(i));
    bytes += sources.back().size();
  }
  std::printf("%d message sources, %.1f MB\n", n, bytes / 1e6);

  // The machine is shared: each figure is the best of three rounds.
  double best = 1e9;
  // Counts the lines of all three rounds, which is why the output divides it by 3.
  int64_t lines = 0;
  for (int round = 0; round < 3; ++round) {
    auto t = std::chrono::steady_clock::now();
    TRawByteStringList list;
    for (int i = 0; i < n; ++i) {
      list.SetText(sources[i]);
      lines += list.Count();
    }
    best = std::min(best, Seconds(t));
  }
  std::printf("split into lines (%lld lines):    %.3f s\n", static_cast<long long>(lines / 3), best);
  std::vector<TRawByteStringList> lists(n);
  // The split lists are prepared before the clock starts, so the next stage measures the parse
  // alone.
  for (int i = 0; i < n; ++i) lists[i].SetText(sources[i]);
  auto t = std::chrono::steady_clock::now();

  // Takes in a result from every later stage and is printed at the end, so the compiler cannot
  // drop the measured calls as unused.
  int64_t check = 0;
  for (int i = 0; i < n; ++i) {
    TRawByteStringList headers;
    TSourceFields f;
    ParseMessageSource(lists[i], headers, f, false);
    check += f.BodyLength + headers.Count();
  }
  std::printf("source parse (headers, dates, sizes):  %.3f s\n", Seconds(t));

  TRawByteStringList headers;
  std::vector<TRawByteStringList> headerLists(n);
  // The header lines are extracted ahead of the restart of the clock; the two stages that follow
  // both read them.
  for (int i = 0; i < n; ++i) ExtractHeaderLines(lists[i], headerLists[i]);
  t = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    const TRawByteStringList& h = headerLists[i];
    const QString cs = HeaderCharSet(h);
    check += DecodedHeaderValue(h, "Subject", cs).size();
    const TEmailAddressList from = HeaderAddresses(h, "From", cs);
    // An empty address list has no first element, so it counts as 0 and first() is not called.
    check += from.isEmpty() ? 0 : AddressDisplayName(from.first()).size();
    check += RecipientNames(HeaderAddresses(h, "To", cs)).size();
    check += DecodedHeaderValue(h, "Cc", cs).size();
  }
  std::printf("subject, from, to, cc decoded:          %.3f s\n", Seconds(t));

  t = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    const TRawByteStringList& h = headerLists[i];
    // Read once and handed to both the references and the thread id, so it is not parsed again for
    // each.
    const QString inReplyTo = HeaderInReplyTo(h);
    check += HeaderMessageID(h).size() + ThreadIDOf(HeaderReferences(h, inReplyTo), inReplyTo).size();
    check += HeaderPriority(h);
  }
  std::printf("message id, thread id, priority:       %.3f s\n", Seconds(t));

  t = std::chrono::steady_clock::now();
  // The text is not really Windows-1251, but a single-byte charset accepts it and only the speed
  // counts. The time includes copying the 2,000 bytes.
  for (int i = 0; i < n; ++i) check += CharSetDecode(QStringLiteral("windows-1251"), sources[i].left(2000)).size();
  std::printf("2000 bytes through Windows-1251:       %.3f s\n", Seconds(t));

  // Broken header lines of 1 MB each: the parse time must grow with the length, not its square.
  const struct {
    const char* Name;
    // The repeat counts bring each line to about 1 MB: 2 x 524,288 = 1,048,576 bytes, 3 x 349,525
    // = 1,048,575 and 14 x 74,898 = 1,048,572.
    QByteArray Line;
  } broken[] = {{"runs of dashes \"1-1-1-...\"", QByteArray("1-").repeated(1 << 19)},
                {"unclosed encoded words \"=?x=?x...\"", QByteArray("=?x").repeated((1 << 20) / 3)},
                {"encoded words \"=?utf-8?Q?a?= ...\"", QByteArray("=?utf-8?Q?a?= ").repeated((1 << 20) / 14)}};
  for (const auto& b : broken) {
    // The date parser is given a QString, so the conversion is done before the clock starts.
    const QString text = QString::fromLatin1(b.Line);
    t = std::chrono::steady_clock::now();
    check += static_cast<int64_t>(StrInternetToLocalDateTime(text).Value);
    const double date = Seconds(t);
    t = std::chrono::steady_clock::now();
    check += ParseRawAddressList(b.Line, QStringLiteral("utf-8")).size();
    const double addresses = Seconds(t);
    t = std::chrono::steady_clock::now();
    check += DecodeHeader(b.Line, QStringLiteral("utf-8")).size();
    std::printf("1 MB of %-38s date %.3f s, address list %.3f s, decode %.3f s\n", b.Name, date, addresses,
                Seconds(t));
  }

  std::printf("(check %lld)\n", static_cast<long long>(check));
  return 0;
}
