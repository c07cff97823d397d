#include "model/core/Links.h"

namespace {
const QString kScheme = QStringLiteral("qiro://");

// Takes the text from Pos (0-based) up to the next "/" or the end and moves past the "/".
QString ExtractSubString(const QString& S, int& Pos) {
  if (Pos >= S.size()) {
    Pos = S.size() + 1;
    return QString();
  }
  int slash = S.indexOf(u'/', Pos);
  QString part;
  if (slash < 0) {
    part = S.mid(Pos);
    // Moving past the end makes each later call return an empty part, so a link with fewer parts
    // than asked for gives empty text.
    Pos = S.size() + 1;
  } else {
    part = S.mid(Pos, slash - Pos);
    Pos = slash + 1;
  }
  return part;
}

// The n-th part (0 = kind word) from the kind word's position.
QString URLPart(const QString& URL, int n) {
  int pos = URLGetPosItemTypeStr(URL) - 1;
  QString part;
  for (int i = 0; i <= n; ++i) part = ExtractSubString(URL, pos);
  return part;
}
}  // namespace

QString GetItemLink(const QString& DatabaseName, TItemType ItemType, int64_t idParent, int64_t idItem) {
  // A note tab is written as its note plus the tab id: tab 43 of note 42 ends in "/notes/42/43"
  // and reads back as itNote with id 42.
  if (ItemType == itNoteTab)
    return kScheme + DatabaseName + QStringLiteral("/notes/") + QString::number(idParent) + u'/' +
           QString::number(idItem);
  return kScheme + DatabaseName + u'/' + QLatin1String(ItemLinkTypes[ItemType]) + u'/' + QString::number(idItem);
}

QString GetAnchorLink(const QString& DatabaseName, int64_t idNote, int64_t idNoteTab, int64_t idAnchor) {
  return GetItemLink(DatabaseName, itNoteTab, idNote, idNoteTab) + u'/' + QString::number(idAnchor);
}

bool IsQIROURL(const QString& S) { return S.startsWith(kScheme, Qt::CaseInsensitive); }

bool IsURLInDB(const QString& URL, const QString& DatabaseName) {
  if (DatabaseName.isEmpty()) return false;
  QString name = DatabaseName;
  name.replace(u'/', u'\\');
  return URLExtactDatabaseName(URL).compare(name, Qt::CaseInsensitive) == 0;
}

QString URLExtactDatabaseName(const QString& URL) {
  const int p = URL.indexOf(QStringLiteral(".qiro"), 0, Qt::CaseInsensitive);
  if (p < 0) return QString();
  // From after "qiro://" (index 7) up to and including ".qiro".
  const int len = p + 5 - 7;
  if (len <= 0) return QString();
  QString s = URL.mid(7, len);
  s.replace(u'/', u'\\');
  return s;
}

int URLGetPosItemTypeStr(const QString& URL) {
  if (URL.isEmpty()) return 1;
  const QString db = URLExtactDatabaseName(URL);
  if (!db.isEmpty()) return db.size() + 9;
  return URL.startsWith(u'/') ? 2 : 1;
}

int URLExtactItemType(const QString& URL) {
  if (URL.isEmpty()) return -1;
  const QString word = URLPart(URL, 0);
  if (word == QLatin1String("contacts")) return itContact;
  if (word == QLatin1String("notes")) return itNote;
  if (word == QLatin1String("tasks")) return itTask;
  if (word == QLatin1String("todos")) return itToDo;
  if (word == QLatin1String("mails")) return itMessage;
  if (word == QLatin1String("passwords")) return itPassEntry;
  return -1;
}

int64_t URLExtactItemID(const QString& URL) {
  bool ok = false;
  const qlonglong v = URLPart(URL, 1).toLongLong(&ok, 10);
  return ok ? v : 0;
}

QString URLExtactParams(const QString& URL) { return URLPart(URL, 2); }
QString URLExtactParams2(const QString& URL) { return URLPart(URL, 3); }

QString LinkToShortLink(const QString& URL, const QString& DatabaseName) {
  if (!IsURLInDB(URL, DatabaseName)) return URL;
  // The slash after the database name is kept, as ShortLinkToLink recognises a short link by it.
  return URL.mid(URLExtactDatabaseName(URL).size() + 7);
}

QString ShortLinkToLink(const QString& Link, const QString& DatabaseName) {
  if (Link.startsWith(u'/')) return kScheme + DatabaseName + Link;
  return Link;
}
