#pragma once
// Internal links inside the hyperlink fields of a tab's RTF. The database holds the RTF with
// each "qiro://" target replaced by the id of a row of the tab's links (so that renaming a
// database does not touch every RTF); in memory the RTF holds the full targets, written as
// RTF text (backslashes doubled, characters above 255 or outside the ANSI code page as "\u"
// escapes).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

/// The 8-bit text of a field instruction: code units below 256 that the ANSI code page holds as
/// that character in the page, every other unit as "\u" and its decimal value; no fallback
/// character, except " ?" where a digit or a blank follows, which would otherwise be misread.
QByteArray EncodeLink(const QString& Text);

/// A link target as written in an RTF field instruction turned back into the link: "%20" as
/// blanks, "\u" escapes (with their fallback characters) as characters, doubled (or
/// quadrupled) backslashes as single ones.
QString DecodeRtfLink(const QByteArray& Target);

/// Whether the RTF holds a hyperlink field at all.
bool RtfHasHyperlinks(const QByteArray& Rtf);

/// Replaces link ids in the hyperlink fields by their links (GetLink gives an empty text for
/// an unknown id, which is left as it is). True when anything was replaced.
bool ExpandRtfLinks(QByteArray& Rtf, const std::function<QString(int64_t)>& GetLink);

/// Replaces each "qiro://" target of the hyperlink fields by the id AddLink registers for the
/// decoded link. True when anything was replaced.
bool CollapseRtfLinks(QByteArray& Rtf, const std::function<int64_t(const QString&)>& AddLink);
