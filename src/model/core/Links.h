#pragma once
// Internal "qiro://" links: building them, their short in-database form and reading their
// parts. The parsers never raise: missing parts are empty, a bad id is 0, an unknown kind -1.
#include <QString>
#include <cstdint>

#include "foundation/TextTags.h"  // IsFileLink
#include "model/core/ItemTypes.h"

class TDB;

/// The link of an item of a database named DatabaseName; for a note tab idParent is its
/// note. Anchors need their tab's note: use GetAnchorLink or the TDB overload.
QString GetItemLink(const QString& DatabaseName, TItemType ItemType, int64_t idParent, int64_t idItem);
/// The link of an anchor: its tab's link and the anchor id.
QString GetAnchorLink(const QString& DatabaseName, int64_t idNote, int64_t idNoteTab, int64_t idAnchor);
/// The link of an item of DB; for an anchor the tab's note is read from the database.
QString GetItemLink(TDB& DB, TItemType ItemType, int64_t idParent, int64_t idItem);

bool IsQIROURL(const QString& S);
/// Whether the link points into the database of that name ("/" and "\" and case alike).
bool IsURLInDB(const QString& URL, const QString& DatabaseName);
/// The database part, up to and including the first ".qiro", with "/" turned into "\".
QString URLExtactDatabaseName(const QString& URL);
/// 1-based position of the kind word.
int URLGetPosItemTypeStr(const QString& URL);
int URLExtactItemType(const QString& URL);
int64_t URLExtactItemID(const QString& URL);
/// The part after the item id (a note tab id).
QString URLExtactParams(const QString& URL);
/// The part after that (an anchor id).
QString URLExtactParams2(const QString& URL);
/// The form stored for a link into the same database: without "qiro://" and the database part.
QString LinkToShortLink(const QString& URL, const QString& DatabaseName);
/// A stored short link (beginning with "/") completed to a full link.
QString ShortLinkToLink(const QString& Link, const QString& DatabaseName);
