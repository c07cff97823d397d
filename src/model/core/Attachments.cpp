/*
 * Holds the attachments of one item or a selection in memory and moves them between the database,
 * disk files and binary streams. Data is read late: a null FData means the bytes were not read,
 * DataStream fetches and keeps them, and a copy remembers in FDataSource where its original lies
 * until it needs them. Store relies on this state and on IsStored to choose between an insert, a
 * full update and an update that leaves the stored data alone. The list owns its attachments, and
 * each attachment reaches the database and its parent through the list. Calendar files are also
 * parsed here to recognise invitations, cancellations and replies.
 */
#include "model/core/Attachments.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <unordered_map>
#include <algorithm>

#include "database/Data.h"
#include "model/core/CompressedBlob.h"
#include "foundation/StatusFrm.h"
#include "model/core/StreamStrings.h"
#include "platform/Errors.h"

// LoadFromQuery reads these columns by position, 0 to 4, so the order must change in both places.
// Queries that want the data append it as column 5.
const QString TAttachmentList::LoadFieldsText = QStringLiteral("idAttachment,idParent,LastChanged,FileName,Size");

namespace {
QByteArray ReadFile(const QString& FileName) {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly)) throw EQIROError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
  return f.readAll();
}

// An existing file is replaced. A short write throws as well, so a partly written file is not
// taken for success.
void WriteFile(const QString& FileName, const QByteArray& Data) {
  QFile f(FileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EQIROError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, f.errorString()));
  if (f.write(Data) != Data.size()) throw EQIROError(QStringLiteral("Stream write error"));
}
}  // namespace

// "cid:abc|logo.png" gives "logo.png", "cid:abc" gives an empty string, and a name without the
// prefix, such as "report.pdf", comes back unchanged.
QString ExtractAttachmentFileName(const QString& S) {
  if (!S.startsWith(QLatin1String("cid:"))) return S;
  const int p = S.indexOf(u'|');
  return p < 0 ? QString() : S.mid(p + 1);
}

// --- TAttachment ---------------------------------------------------------------------------

TAttachment::TAttachment(TAttachmentList* List)
    : LastChanged(Now()), FList(List), FidAttachment(CreateID(itAttachment)) {}
TAttachment::~TAttachment() = default;

void TAttachment::SetFileName(const QString& Value) {
  if (Value == FFileName) return;
  FFileName = Value;
  Modified = true;
}

// Data in memory decides the size and refreshes FSize; without it the size last loaded or copied
// is returned, so asking for it never reads the data.
int32_t TAttachment::Size() {
  if (FData) FSize = static_cast<int32_t>(FData->size());
  return FSize;
}

// Packs the content id and the name into the one FileName column: CID "cid:abc" with name
// "logo.png" becomes "cid:abc|logo.png". LoadFromQuery splits it again, so the two must agree on
// the separator.
QString TAttachment::NameColumn() const {
  if (CID.isEmpty()) return FFileName;
  if (FFileName.isEmpty()) return CID;
  return CID + u'|' + FFileName;
}

// Returns nothing when the row is missing or its Data is NULL, which callers can tell from data
// that is present but empty. The result is not kept in FData; DataStream does that.
std::optional<QByteArray> TAttachment::ReadStoredData() {
  // A copy not stored yet reads the data of the attachment it was copied from.
  const bool fromSource = FDataSource.DB && !IsStored();
  TDB* db = fromSource ? FDataSource.DB : FList->DB();
  TSQLRef q = db->PrepareReadSQL(QStringLiteral("select Data from AttachmentFullView where idAttachment=:P0"));
  q->Params(0).SetInt64(fromSource ? FDataSource.ID : FidAttachment);
  q->ExecQuery();
  std::optional<QByteArray> result;
  if (!q->Eof() && !q->Field(0).IsNull()) DecompressFieldToStream(q->Field(0), result.emplace());
  q->Close();
  return result;
}

// After this call FData is set even when no data was stored, so Store will then write the Data
// column too. Changes made through the returned reference do not set Modified.
QByteArray& TAttachment::DataStream() {
  if (!FData) FData = std::make_unique<QByteArray>(ReadStoredData().value_or(QByteArray()));
  return *FData;
}

// Asks the database on each call, with -1 standing for no row. An attachment gets its id when it
// is constructed, so having an id does not mean it is stored.
bool TAttachment::IsStored() {
  return FList->DB()->ReadFieldAsInt64(QStringLiteral("select idAttachment from AttachmentNameView where idAttachment=:P0"),
                                      FidAttachment) != -1;
}

void TAttachment::Assign(TAttachment& A, bool FullCopy) {
  FFileName = A.FFileName;
  CID = A.CID;
  FDataSource = {};
  if (A.FData) {
    FData = std::make_unique<QByteArray>(*A.FData);
  } else {
    FData.reset();
    // The data stays where it is until this copy needs it (at the latest when it is inserted).
    FDataSource = A.FDataSource.DB ? A.FDataSource : TDataSource{A.FList->DB(), A.FidAttachment};
  }
  FSize = A.FSize;
  Modified = true;
  // A full copy takes over the identity and the Modified state, so it stands for the same record.
  // Otherwise the copy keeps its own id and counts as modified, which makes Store insert it.
  if (FullCopy) {
    FidAttachment = A.FidAttachment;
    Modified = A.Modified;
  }
}

void TAttachment::LoadDataFromStream(const QByteArray& Data) {
  FData = std::make_unique<QByteArray>(Data);
  FSize = static_cast<int32_t>(Data.size());
  Modified = true;
}

void TAttachment::LoadDataFromFile(const QString& FileName) {
  FFileName = QFileInfo(FileName).fileName();
  LoadDataFromStream(ReadFile(FileName));
}

// Stored data is passed through without being kept in FData, so exporting many attachments does
// not hold all of them in memory.
void TAttachment::StoreDataToStream(QIODevice& Stream) {
  if (FData) {
    StreamWriteBuffer(Stream, FData->constData(), FData->size());
  } else if (auto stored = ReadStoredData()) {
    StreamWriteBuffer(Stream, stored->constData(), stored->size());
  } else if (auto* buf = qobject_cast<QBuffer*>(&Stream)) {
    buf->buffer().clear();  // no stored data: a memory target is emptied
    buf->seek(0);
  }
}

// The target gets its own bytes in each case, never a reference to a source still to be read. Data
// read from the database for this is not kept here.
void TAttachment::StoreDataToAttachment(TAttachment& A) {
  if (FData)
    A.FData = std::make_unique<QByteArray>(*FData);
  else
    A.FData = std::make_unique<QByteArray>(ReadStoredData().value_or(QByteArray()));
  A.FSize = FSize;
}

// Updates the row at once, whatever Modified says, and touches neither FData nor the file name.
// Without a stored row the update matches nothing. InTransaction means the caller has opened the
// transaction and will commit it.
void TAttachment::StoreDataFromStream(const QByteArray& Data, bool InTransaction) {
  LastChanged = Now();
  FSize = static_cast<int32_t>(Data.size());
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(
      1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,Data=:P0,Size=:P1 where idAttachment=:P2"));
  CompressStreamToField(&Data, q->Params(0));
  q->Params(1).SetInteger(FSize);
  q->Params(2).SetInt64(FidAttachment);
  q->ExecQuery();
  if (!InTransaction) db.CommitTransaction(1);
}

void TAttachment::StoreToFile(const QString& FileName) {
  QString target = FileName;
  // A target ending in a slash or backslash is a folder. The last path part of the attachment's
  // name is added to it: "out/" with "sub/a.pdf" gives "out/a.pdf".
  if (target.endsWith(u'\\') || target.endsWith(u'/')) target += QFileInfo(FFileName).fileName();
  if (FData)
    WriteFile(target, *FData);
  else
    WriteFile(target, ReadStoredData().value_or(QByteArray()));
}

// Writes the name column alone, in a transaction of its own. An attachment without a row is
// skipped; its name goes in when Store inserts it.
void TAttachment::StoreFileName() {
  if (!IsStored()) return;
  TDB& db = *FList->DB();
  db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set FileName=:P0 where idAttachment=:P1"));
  q->Params(0).SetString(NameColumn());
  q->Params(1).SetInt64(FidAttachment);
  q->ExecQuery();
  db.CommitTransaction(1);
}

// The list's parent wins, so attachments copied into another item's list are stored under that
// item. A list with parent 0 falls back on the parent each attachment was loaded with.
int64_t TAttachment::ParentForStore() const { return FList->idParent() != 0 ? FList->idParent() : idParent; }

void TAttachment::StoreFromFile(const QString& FileName) {
  // Read before anything is changed, so a file that cannot be opened leaves both the attachment
  // and the database as they were.
  const QByteArray data = ReadFile(FileName);
  LastChanged = Now();
  FFileName = QFileInfo(FileName).fileName();
  FSize = static_cast<int32_t>(data.size());
  TDB& db = *FList->DB();
  db.StartTransaction(1);
  // An insert without an IsStored check: the method expects an attachment that has no row yet. The
  // bytes go straight to the row and FData is not set from them.
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,"
                                                 "idAttachment) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
  q->Params(0).SetDateTime(LastChanged);
  q->Params(1).SetString(NameColumn());
  CompressStreamToField(&data, q->Params(2));
  q->Params(3).SetInt64(ParentForStore());
  q->Params(4).SetInteger(FSize);
  q->Params(5).SetInt64(FidAttachment);
  q->ExecQuery();
  db.CommitTransaction(1);
  Modified = false;
}

// Does nothing for an unmodified attachment, even one without a row. With InTransaction the caller
// starts and commits the transaction, as the list does to store all its attachments together.
void TAttachment::Store(bool InTransaction) {
  if (!Modified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q;
  if (!IsStored()) {
    // A copy whose data was never read takes it from its source rather than writing NULL.
    if (!FData && FDataSource.DB) DataStream();
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into AttachmentEditView (LastChanged,FileName,Data,idParent,Size,"
                                             "idAttachment) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
    q->Params(0).SetDateTime(LastChanged);
    q->Params(1).SetString(NameColumn());
    CompressStreamToField(FData.get(), q->Params(2));
    q->Params(3).SetInt64(ParentForStore());
    q->Params(4).SetInteger(Size());
    q->Params(5).SetInt64(FidAttachment);
  } else if (FData) {
    q = db.PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set LastChanged=:P0,FileName=:P1,Data=:P2,"
                                             "idParent=:P3,Size=:P4 where idAttachment=:P5"));
    q->Params(0).SetDateTime(LastChanged);
    q->Params(1).SetString(NameColumn());
    CompressStreamToField(FData.get(), q->Params(2));
    q->Params(3).SetInt64(ParentForStore());
    q->Params(4).SetInteger(Size());
    q->Params(5).SetInt64(FidAttachment);
  } else {
    // Data never read into memory: the stored data and size stay as they are.
    q = db.PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set LastChanged=:P0,FileName=:P1,idParent=:P2 "
                                             "where idAttachment=:P3"));
    q->Params(0).SetDateTime(LastChanged);
    q->Params(1).SetString(NameColumn());
    q->Params(2).SetInt64(ParentForStore());
    q->Params(3).SetInt64(FidAttachment);
  }
  q->ExecQuery();
  Modified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// Expects the columns of LoadFieldsText in their order. The result matches the row, so Modified is
// cleared at the end.
void TAttachment::LoadFromQuery(TSQL& SQL) {
  FidAttachment = SQL.Field(0).AsInt64();
  idParent = SQL.Field(1).AsInt64();
  LastChanged = SQL.Field(2).AsDateTime();
  const QString name = SQL.Field(3).AsString();
  // The first bar ends the content id, which keeps its "cid:" prefix; later bars belong to the
  // file name. "cid:abc|a|b.png" gives "cid:abc" and "a|b.png".
  if (name.startsWith(QLatin1String("cid:"))) {
    const int p = name.indexOf(u'|');
    if (p >= 0) {
      CID = name.left(p);
      FFileName = name.mid(p + 1);
    } else {
      CID = name;
      FFileName.clear();
    }
  } else {
    CID.clear();
    FFileName = name;
  }
  FSize = SQL.Field(4).AsInteger();
  // A sixth column means the query asked for the data. FData is then set even if nothing comes out
  // of the field, so the data counts as read and is not fetched again.
  if (SQL.FieldCount() > 5) {
    FData = std::make_unique<QByteArray>();
    DecompressFieldToStream(SQL.Field(5), *FData);
  }
  Modified = false;
}

QStringList TAttachment::CalendarLines() {
  QByteArray& data = DataStream();
  QStringList lines = QString::fromUtf8(data).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  // Going upwards lets a value folded over several lines collect piece by piece into its first
  // line, and removing a line does not shift those still to be visited.
  for (int i = lines.size() - 1; i >= 1; --i)
    if (lines[i].startsWith(u' ')) {
      lines[i - 1] += lines[i].mid(1);
      lines.removeAt(i);
    }
  return lines;
}

namespace {
bool IsCalendarFile(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toLower();
  return ext == QLatin1String("ics") || ext == QLatin1String("ical") || ext == QLatin1String("ifb") ||
         ext == QLatin1String("icalendar") || ext == QLatin1String("vcs");
}
bool AnyStarts(const QStringList& lines, const QString& prefix) {
  for (const QString& l : lines)
    if (l.startsWith(prefix)) return true;
  return false;
}
// The address is looked for anywhere in the line, ignoring case, because parameters such as a
// display name may stand before it.
bool AttendeeHas(const QStringList& lines, const QString& email) {
  const QString e = email.toLower();
  for (const QString& l : lines)
    if (l.startsWith(QLatin1String("ATTENDEE")) && l.toLower().contains(e)) return true;
  return false;
}
}  // namespace

bool TAttachment::IsInviteFor(const QString& EMail) {
  // The file name is tested first, so the data of other attachments is not loaded just to find out
  // that they are no calendars.
  if (!IsCalendarFile(FFileName) || EMail.trimmed().isEmpty()) return false;
  const QStringList lines = CalendarLines();
  return AnyStarts(lines, QStringLiteral("METHOD:REQUEST")) &&
         (EMail == QLatin1String("_any_") || AttendeeHas(lines, EMail));
}

bool TAttachment::IsCancelFor(const QString& EMail) {
  if (!IsCalendarFile(FFileName)) return false;
  const QStringList lines = CalendarLines();
  return AnyStarts(lines, QStringLiteral("METHOD:CANCEL")) && AttendeeHas(lines, EMail);
}

// Also sets FReplyAttendee as a side effect: the lower-case address when there is one attendee,
// otherwise empty. It is filled whatever the method line says, so it means something only when the
// result is true.
bool TAttachment::IsReply() {
  FReplyAttendee.clear();
  if (!IsCalendarFile(FFileName)) return false;
  const QStringList lines = CalendarLines();
  const bool reply = AnyStarts(lines, QStringLiteral("METHOD:REPLY"));
  bool found = false;
  for (const QString& l : lines) {
    if (!l.startsWith(QLatin1String("ATTENDEE"))) continue;
    if (found) {
      FReplyAttendee.clear();  // several attendees: no single address
      continue;
    }
    const int p = l.toLower().indexOf(QLatin1String("mailto:"));
    if (p >= 0) {
      FReplyAttendee = l.mid(p + 7).toLower();
      found = true;
    }
  }
  FReplyAttendee = FReplyAttendee.trimmed();
  return reply;
}

// The fields must be read in the order WriteRecord writes them. An empty data block leaves FData
// unset, so Size still reports the size that follows in the stream instead of 0.
void TAttachment::ReadRecord(QIODevice& Stream) {
  FFileName = LoadStrFromStream(Stream);
  CID = LoadStrFromStream(Stream);
  const QByteArray data = ReadBytes(Stream);
  if (!data.isEmpty()) FData = std::make_unique<QByteArray>(data);
  FSize = ReadInt32(Stream);
}

// Without ForceData, data not yet read is written as an empty block, while the size still tells
// how large it is. With it, the data is fetched first and stays in memory.
void TAttachment::WriteRecord(QIODevice& Stream, bool ForceData) {
  StoreStrToStream(Stream, FFileName);
  StoreStrToStream(Stream, CID);
  if (ForceData && !FData) DataStream();
  WriteBytes(Stream, FData ? *FData : QByteArray());
  WriteInt32(Stream, FSize);
}

// --- TAttachmentList -----------------------------------------------------------------------

TAttachmentList::TAttachmentList(TDB* DB, int64_t idParent) : FDB(DB), FidParent(idParent) {}
TAttachmentList::~TAttachmentList() = default;

TAttachment* TAttachmentList::AddNew() {
  FItems.push_back(std::make_unique<TAttachment>(this));
  return FItems.back().get();
}

void TAttachmentList::Clear() { FItems.clear(); }

int TAttachmentList::IndexOfItem(int64_t ID) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FidAttachment == ID) return i;
  return -1;
}

TAttachment* TAttachmentList::FindItem(int64_t ID) const {
  const int i = IndexOfItem(ID);
  return i < 0 ? nullptr : Get(i);
}

// Accepts a file name, a content id with its prefix, or "cid:" followed by the attachment's id,
// such as "cid:42" for id 42. The search runs from the end, so the last of several matches is
// returned.
int TAttachmentList::IndexOfItem(const QString& FileName) const {
  for (int i = Count() - 1; i >= 0; --i) {
    const TAttachment* a = FItems[i].get();
    if (a->FFileName == FileName || a->CID == FileName ||
        QStringLiteral("cid:") + QString::number(a->FidAttachment) == FileName)
      return i;
  }
  return -1;
}

int TAttachmentList::IndexOfAttachment(const QString& FileName, int64_t Size) {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->FFileName == FileName && FItems[i]->Size() == Size) return i;
  return -1;
}

// Attachments with a content id, which is how a message text refers to embedded pictures, are left
// out of the count.
int TAttachmentList::RealAttachmentsCount() const {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](auto& a) { return a->CID.isEmpty(); }));
}

TAttachment* TAttachmentList::GetInviteFor(const QString& EMail) {
  for (auto& a : FItems)
    if (a->IsInviteFor(EMail)) return a.get();
  return nullptr;
}

TAttachment* TAttachmentList::GetCancelFor(const QString& EMail) {
  for (auto& a : FItems)
    if (a->IsCancelFor(EMail)) return a.get();
  return nullptr;
}

// The attachment returned has just run IsReply, so its reply attendee is ready to be read.
TAttachment* TAttachmentList::GetReply() {
  for (auto& a : FItems)
    if (a->IsReply()) return a.get();
  return nullptr;
}

// Each attachment becomes a line of its id and LastChanged to the millisecond, and the joined
// lines are compared with those of the rows stored under FidParent. Names and data take no part.
bool TAttachmentList::IsChanged() {
  auto line = [](int64_t id, TDateTime t) {
    return QString::number(id) + u' ' + DateTimeToQDateTime(t).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           u'\n';
  };
  QStringList own;
  for (auto& a : FItems) own << line(a->FidAttachment, a->LastChanged);
  own.sort();
  QStringList stored;
  TSQLRef q = FDB->PrepareReadSQL(
      QStringLiteral("select idAttachment,LastChanged from AttachmentFullView where idParent=:P0 order by 1"));
  q->Params(0).SetInt64(FidParent);
  q->ExecQuery();
  while (!q->Eof()) {
    stored << line(q->Field(0).AsInt64(), q->Field(1).AsDateTime());
    q->Next();
  }
  q->Close();
  return own.join(QString()) != stored.join(QString());
}

// Index must be valid. Erasing destroys the attachment and moves later ones down by one, so
// pointers to it and indexes behind it no longer hold.
void TAttachmentList::Delete(int Index, bool InTransaction) {
  FDB->ExecWriteSQL(1, QStringLiteral("delete from AttachmentEditView where idAttachment=:P0"), Get(Index)->idAttachment(),
                    InTransaction);
  FItems.erase(FItems.begin() + Index);
}

void TAttachmentList::DeleteItem(int64_t idItem, bool InTransaction) {
  const int i = IndexOfItem(idItem);
  if (i >= 0) Delete(i, InTransaction);
}

void TAttachmentList::Assign(TAttachmentList& Attachments, bool FullCopy, bool Adding) {
  if (!Adding) Clear();
  for (auto& a : Attachments.FItems) AddNew()->Assign(*a, FullCopy);
}

// Expects a query already executed and standing on its first row, replaces the list's content with
// its rows and closes it. Attachments handed out earlier are destroyed.
void TAttachmentList::LoadRows(TSQL& SQL) {
  Clear();
  while (!SQL.Eof()) {
    AddNew()->LoadFromQuery(SQL);
    SQL.Next();
  }
  SQL.Close();
}

void TAttachmentList::Load(bool LoadData) {
  TSQLRef q = FDB->PrepareReadSQL(
      (LoadData ? QStringLiteral("select %1,Data from AttachmentFullView where idParent=:P0")
                : QStringLiteral("select %1 from AttachmentFullView where idParent=:P0"))
          .arg(LoadFieldsText));
  q->Params(0).SetInt64(FidParent);
  q->ExecQuery();
  LoadRows(*q);
}

// The limit includes MaxSize itself and is tested on the Size column, so larger attachments are
// left out without their data being read.
void TAttachmentList::Load(int32_t MaxSize, bool LoadData) {
  TSQLRef q = FDB->PrepareReadSQL(
      (LoadData ? QStringLiteral("select %1,Data from AttachmentFullView where idParent=:P0 and Size<=:P1")
                : QStringLiteral("select %1 from AttachmentFullView where idParent=:P0 and Size<=:P1"))
          .arg(LoadFieldsText));
  q->Params(0).SetInt64(FidParent);
  q->Params(1).SetInteger(MaxSize);
  q->ExecQuery();
  LoadRows(*q);
}

// The account narrows tasks and to-dos alone, through their calendar or list; for other types, or
// account 0, all attachments of the type with Status 0 are loaded. Each keeps the parent from its
// own row.
void TAttachmentList::Load(TItemType ItemType, int32_t idAccount) {
  QString sql = QStringLiteral("select %1 from AttachmentFullView where ItemType=:P0 and Status=0").arg(LoadFieldsText);
  if (ItemType == itTask && idAccount != 0)
    sql += QStringLiteral(" and idParent in(select idTask from TaskEditView where Calendar in(select idCalendar from "
                          "CalendarEditView where idAccount=%1))")
               .arg(idAccount);
  else if (ItemType == itToDo && idAccount != 0)
    sql += QStringLiteral(" and idParent in(select idToDo from ToDoEditView where idList in(select idToDoList from "
                          "ToDoListEditView where idAccount=%1))")
               .arg(idAccount);
  TSQLRef q = FDB->PrepareReadSQL(sql);
  q->Params(0).SetInteger(ItemType);
  q->ExecQuery();
  LoadRows(*q);
}

void TAttachmentList::LoadAll(bool IncludeDeleted) {
  TSQLRef q = FDB->ExecReadSQL((IncludeDeleted ? QStringLiteral("select %1 from AttachmentFullView")
                                             : QStringLiteral("select %1 from AttachmentFullView where Status=0"))
                                 .arg(LoadFieldsText));
  LoadRows(*q);
}

// Takes ids separated by commas; empty parts are skipped and anything else that is no number
// throws, with the list already emptied. Ids without a row are left out silently.
void TAttachmentList::Load(const QString& ID) {
  Clear();
  std::vector<int64_t> ids;
  for (const QString& s : ID.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const qlonglong v = s.trimmed().toLongLong(&ok);
    if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    ids.push_back(v);
  }
  // Batches of ids in one statement text; rows are put back in the order of the ids.
  QString placeholders;
  for (int i = 0; i < 1000; ++i) placeholders += (i ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(i);
  const QString sql =
      QStringLiteral("select %1 from AttachmentFullView where idAttachment in (%2)").arg(LoadFieldsText, placeholders);
  std::unordered_map<int64_t, std::unique_ptr<TAttachment>> found;
  for (size_t start = 0; start < ids.size(); start += 1000) {
    const size_t n = std::min<size_t>(1000, ids.size() - start);
    TSQLRef q = FDB->PrepareReadSQL(sql);
    // The statement has 1000 parameters in each round, so a short batch fills the rest with its
    // first id. For 1500 ids the second round has n = 500, and parameters 500 to 999 repeat
    // ids[1000]; repeats in an "in" list add no rows.
    for (int i = 0; i < 1000; ++i) q->Params(i).SetInt64(ids[start + (static_cast<size_t>(i) < n ? i : 0)]);
    q->ExecQuery();
    while (!q->Eof()) {
      auto a = std::make_unique<TAttachment>(this);
      a->LoadFromQuery(*q);
      found.try_emplace(a->idAttachment(), std::move(a));
      q->Next();
    }
    q->Close();
  }
  for (int64_t id : ids)
    if (auto it = found.find(id); it != found.end() && it->second) FItems.push_back(std::move(it->second));
}

void TAttachmentList::Store(bool InTransaction, bool ShowStatus) {
  // An empty list returns before the status display is moved on and without opening a transaction.
  if (FItems.empty()) return;
  if (ShowStatus) StatusNextStep();
  if (!InTransaction) FDB->StartTransaction(1);
  for (int i = 0; i < Count(); ++i) {
    FItems[i]->Store(true);
    if (ShowStatus) StatusProgress(i, Count() - 1);
  }
  if (!InTransaction) FDB->CommitTransaction(1);
}

// Each record becomes a new attachment with a fresh id, as ids are not part of the stream. The
// count written by StoreToStream comes first and decides how many records are read.
void TAttachmentList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) AddNew()->ReadRecord(Stream);
}

void TAttachmentList::StoreToStream(QIODevice& Stream, bool ForceData) {
  WriteInt32(Stream, Count());
  for (auto& a : FItems) a->WriteRecord(Stream, ForceData);
}
