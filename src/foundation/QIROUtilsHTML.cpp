// HTML to plain text, as a browser's inner text of the body gives it: tags dropped, entities
// decoded, blocks and <br> as line breaks (CR LF), table cells separated by tabs, white space
// collapsed outside <pre>, and the head, scripts and styles left out.
#include <QHash>

#include "foundation/QIROUtils.h"

namespace {

// Entity names are case-sensitive, "Auml" and "auml" being different letters, so lookups must use
// the name exactly as written.
const QHash<QString, char16_t>& Entities() {
  static const QHash<QString, char16_t> map = {
      {"amp", u'&'},     {"lt", u'<'},      {"gt", u'>'},      {"quot", u'"'},    {"apos", u'\''},
      {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"trade", 0x2122}, {"hellip", 0x2026},
      {"ndash", 0x2013}, {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C},
      {"rdquo", 0x201D}, {"bull", 0x2022},  {"euro", 0x20AC},  {"pound", 0xA3},   {"yen", 0xA5},
      {"cent", 0xA2},    {"sect", 0xA7},    {"deg", 0xB0},     {"middot", 0xB7},  {"laquo", 0xAB},
      {"raquo", 0xBB},   {"times", 0xD7},   {"divide", 0xF7},  {"auml", 0xE4},    {"ouml", 0xF6},
      {"uuml", 0xFC},    {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},
      {"eacute", 0xE9},  {"egrave", 0xE8},  {"agrave", 0xE0},  {"ccedil", 0xE7},  {"shy", 0xAD},
      {"zwsp", 0x200B}};
  return map;
}

// Expects the tag in lower case, as HTMLToText passes it.
bool IsBlock(const QString& tag) {
  static const QStringList blocks = {"p",  "div", "h1", "h2", "h3",    "h4",  "h5",      "h6",      "ul",
                                     "ol", "li",  "tr", "table", "blockquote", "pre", "hr", "address",
                                     "dl", "dt",  "dd", "form",  "center", "section", "article", "header",
                                     "footer", "nav", "title"};
  return blocks.contains(tag);
}

}  // namespace

// Scans once, either consuming a whole tag or entity or a single character. "<p>a  b</p><p>c</p>"
// gives "a b", an empty line and "c": the closing tag adds two line breaks, the next opening tag
// finds one and adds none, and the break left at the end is trimmed.
QString HTMLToText(const QString& html) {
  if (html.isEmpty()) return QString();
  const QString crlf = QStringLiteral("\r\n");
  QString out;
  bool pendingSpace = false;
  int pre = 0;
  QString skipUntil;  // the closing tag that ends a skipped element (head, script, style)
  // Starts a new line only when the output is not already at one, so nested blocks that open or
  // close together make a single break.
  auto lineBreak = [&]() {
    pendingSpace = false;
    if (!out.isEmpty() && !out.endsWith(crlf)) out += crlf;
  };
  // A collapsed space is written only when a visible character follows it, and not at the start of
  // the text, of a line or of a table cell.
  auto put = [&](QChar c) {
    if (pendingSpace && !out.isEmpty() && !out.endsWith(u'\n') && !out.endsWith(u'\t')) out += u' ';
    pendingSpace = false;
    out += c;
  };
  const qsizetype n = html.size();
  qsizetype i = 0;
  while (i < n) {
    QChar c = html[i];
    if (c == u'<') {
      // Comments are handled before ordinary tags because they may contain ">". One that is never
      // closed drops the rest of the text.
      if (html.mid(i, 4) == QLatin1String("<!--")) {
        qsizetype e = html.indexOf(QLatin1String("-->"), i + 4);
        i = e < 0 ? n : e + 3;
        continue;
      }
      qsizetype e = html.indexOf(u'>', i + 1);
      // An unclosed tag consumes everything up to the end.
      if (e < 0) e = n - 1;
      QString inside = html.mid(i + 1, e - i - 1).trimmed();
      i = e + 1;
      bool closing = inside.startsWith(u'/');
      if (closing) inside.remove(0, 1);
      qsizetype nameEnd = 0;
      while (nameEnd < inside.size() && (inside[nameEnd].isLetterOrNumber())) ++nameEnd;
      // The name stops at the first character that is no letter or digit, so "BR/" and "br
      // class=x" both give "br". A declaration such as "!DOCTYPE" gives an empty name and is
      // dropped.
      const QString tag = inside.left(nameEnd).toLower();
      if (!skipUntil.isEmpty()) {
        // While skipping, only the matching closing tag counts; a style inside the head therefore
        // does not end the skipping early.
        if (closing && tag == skipUntil) skipUntil.clear();
        continue;
      }
      if (!closing && (tag == u"head" || tag == u"script" || tag == u"style" || tag == u"title")) {
        if (!inside.endsWith(u'/')) skipUntil = tag;
        continue;
      }
      if (tag == u"br") {
        pendingSpace = false;
        // Unlike a block, each <br> adds its break unconditionally, so two in a row leave an empty
        // line.
        out += crlf;
      } else if (tag == u"td" || tag == u"th") {
        // The tab goes before a cell and not after it, so a row has none at its end: cells a and b
        // give "a", tab, "b".
        if (!closing && !out.isEmpty() && !out.endsWith(u'\n')) out += u'\t';
        pendingSpace = false;
      } else if (IsBlock(tag)) {
        lineBreak();
        // Counts nested <pre> elements; a stray closing tag leaves the count at 0.
        if (tag == u"pre") pre += closing ? (pre > 0 ? -1 : 0) : 1;
        if (tag == u"p" && closing) out += crlf;
      }
      continue;
    }
    if (!skipUntil.isEmpty()) {
      ++i;
      continue;
    }
    if (c == u'&') {
      qsizetype semi = html.indexOf(u';', i + 1);
      // At most nine characters may stand between "&" and ";", so a plain ampersand is not paired
      // with a distant semicolon. What is not recognised stays as written.
      if (semi > i + 1 && semi - i <= 10) {
        QString name = html.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = false;
        if (name.startsWith(u'#')) {
          // "&#8364;" and "&#x20AC;" both give the euro sign.
          code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                            : name.mid(1).toUInt(&ok, 10);
          ok = ok && code > 0 && code <= 0x10FFFF;
        } else if (auto it = Entities().constFind(name); it != Entities().constEnd()) {
          code = it.value();
          ok = true;
        }
        if (ok) {
          // A code above 0xFFFF becomes two UTF-16 units. Decoded characters go straight to put,
          // so a no-break space is kept and not collapsed.
          for (QChar u : QString::fromUcs4(&code, 1)) put(u);
          i = semi + 1;
          continue;
        }
      }
      put(c);
      ++i;
      continue;
    }
    if (pre == 0 && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
      pendingSpace = true;
      ++i;
      continue;
    }
    // Inside <pre> a line feed makes the break and a carriage return is dropped, so both
    // line-ending styles give one CR LF.
    if (pre > 0 && c == u'\n') {
      out += crlf;
      ++i;
      continue;
    }
    if (pre > 0 && c == u'\r') {
      ++i;
      continue;
    }
    put(c);
    ++i;
  }
  // Removed before the trimming, because a zero-width space at the end would otherwise shield the
  // line breaks before it.
  out.remove(QChar(0x200B));
  while (out.endsWith(u'\n') || out.endsWith(u'\r') || out.endsWith(u' ')) out.chop(1);
  qsizetype lead = 0;
  while (lead < out.size() && (out[lead] == u'\r' || out[lead] == u'\n')) ++lead;
  // Only line breaks are cut at the start; leading blanks can come from <pre> and are kept.
  return out.mid(lead);
}
