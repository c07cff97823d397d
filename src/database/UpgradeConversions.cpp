/*
 * Carries the upgrade's data conversions, most of which work in two passes: a select is read to
 * its end into memory and closed, then one prepared update in write transaction 1 runs for the
 * collected rows. These leave the commit to the caller. The threading rebuild works differently:
 * it fills a folder queue, and two workers with connections of their own drain it and commit
 * folder by folder while the calling thread polls their atomic counters. The header parser and the
 * inflate limit are process-wide and must be set before the rebuild starts. The file copy stands
 * apart from the conversions and shares only the status window with the rebuild.
 */
#include "database/UpgradeConversions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <QFile>
#include <algorithm>
#include <QHash>
#include <QSet>
#include <chrono>
#include <map>
#include <vector>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/StatusFrm.h"
#include "foundation/TimeZones.h"
#include "platform/text/CodePage.h"

// ---------------------------------------------------------------------------------------------
// User bits

int64_t NextUserBit(int64_t& Given) {
  // Gaps are filled from below: with Given = 5 (bits 0 and 2) the free bit is 1, so 2 is returned
  // and Given becomes 7. The 64-bit mask keeps bit 31 a positive number.
  for (int bit = 0; bit < 32; ++bit) {
    const int64_t mask = int64_t{1} << bit;
    if ((Given & mask) == 0) {
      Given |= mask;
      return mask;
    }
  }
  return 0;
}

// Counting starts from no bits at all, whatever masks the rows hold, so the first three active
// users read get 1, 2 and 4. The select has no order, so nothing may depend on which user gets
// which bit.
void AssignUserBits(TDB& DB) {
  std::vector<int32_t> users;
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select idUser from Users where UserActive>0 /*$NoCr*/"));
    for (; !q->Eof(); q->Next()) users.push_back(q->Field(0).AsInteger());
    q->Close();
  }
  int64_t given = 0;
  for (int32_t idUser : users) {
    // A user past the 32nd keeps no bit rather than sharing one: bits 32 to 63 are not handed out.
    const int64_t bit = NextUserBit(given);
    DB.ExecWriteSQL(1,
                    QStringLiteral("update Users set UserMask=%1,ReadAccessMask=%1,WriteAccessMask=%1 where idUser=%2")
                        .arg(bit)
                        .arg(idUser),
                    false);
  }
}

// ---------------------------------------------------------------------------------------------
// HTML conversions

namespace {

// The select must give title, text and id in that order, and the update must take them as P0, P1
// and P2.
void ConvertTitleAndText(TDB& DB, const QString& select, const QString& update) {
  struct TRow {
    QString Title, Text;
    int64_t Id;
  };
  std::vector<TRow> rows;
  {
    TSQLRef q = DB.ExecReadSQL(select);
    for (; !q->Eof(); q->Next()) {
      const QString title = q->Field(0).AsString(), text = q->Field(1).AsString();
      const QString newTitle = TextToHTML(title), newText = TextToHTML(text);
      // Both values are kept even when just one changed, because the update writes both columns.
      // Rows that stay the same are not written at all.
      if (newTitle != title || newText != text) rows.push_back({newTitle, newText, q->Field(2).AsInt64()});
    }
    q->Close();
  }
  if (rows.empty()) return;
  TSQLRef u = DB.PrepareWriteSQL(1, update);
  for (const TRow& r : rows) {
    u->Params(0).SetString(r.Title);
    u->Params(1).SetString(r.Text);
    u->Params(2).SetInt64(r.Id);
    u->ExecQuery();
  }
}

// The field data with the value of its first record of field 99 converted; empty when that
// value does not change (or there is no such record).
QByteArray ConvertNoteField(const QByteArray& data) {
  // A record is 8 hex digits of id, 4 hex digits of length, then that many bytes of value.
  // "000000630003a<b" is field 0x63 = 99 with the 3 bytes "a<b".
  qsizetype pos = 0;
  while (pos + 12 <= data.size()) {
    bool okId = false, okLen = false;
    const uint32_t id = data.mid(pos, 8).toUInt(&okId, 16);
    const int len = data.mid(pos + 8, 4).toInt(&okLen, 16);
    // Data that does not parse is left alone rather than half converted: the empty result makes
    // the caller skip the row. The test for a negative length matters because toInt accepts a
    // sign, so "-001" would give -1 and move pos wrongly.
    if (!okId || !okLen || len < 0 || pos + 12 + len > data.size()) return QByteArray();
    if (id == 99) {
      const QByteArray value = data.mid(pos + 12, len);
      const QByteArray converted = TextToHTML(QString::fromUtf8(value)).toUtf8();
      if (converted == value) return QByteArray();
      // The length must be counted anew in UTF-8 bytes, not characters, or the records after this
      // one could no longer be found. If "a<b" becomes "a&lt;b", the digits change from 0003 to
      // 0006.
      return data.left(pos + 8) + QByteArray::number(converted.size(), 16).toUpper().rightJustified(4, '0') +
             converted + data.mid(pos + 12 + len);
    }
    pos += 12 + len;
  }
  return QByteArray();
}

// Works on raw bytes, since the record lengths count bytes. An empty conversion result means
// "leave this row", so it never reaches the update.
void ConvertFieldsData(TDB& DB, const QString& select, const QString& update) {
  std::vector<std::pair<QByteArray, int64_t>> rows;
  {
    TSQLRef q = DB.ExecReadSQL(select);
    for (; !q->Eof(); q->Next()) {
      QByteArray converted = ConvertNoteField(q->Field(0).AsByteArray());
      if (!converted.isEmpty()) rows.emplace_back(std::move(converted), q->Field(1).AsInt64());
    }
    q->Close();
  }
  if (rows.empty()) return;
  TSQLRef u = DB.PrepareWriteSQL(1, update);
  for (const auto& [data, id] : rows) {
    u->Params(0).SetBytes(data);
    u->Params(1).SetInt64(id);
    u->ExecQuery();
  }
}

}  // namespace

// Both field-data tables use idContact as their key, Groups too.
void ConvertTextsToHTML(TDB& DB) {
  ConvertTitleAndText(DB, QStringLiteral("select Title,Text,idTask from Tasks"),
                      QStringLiteral("update Tasks set Title=:P0,Text=:P1 where idTask=:P2"));
  ConvertTitleAndText(DB, QStringLiteral("select Title,Text,idToDo from ToDos"),
                      QStringLiteral("update ToDos set Title=:P0,Text=:P1 where idToDo=:P2"));
  ConvertFieldsData(DB, QStringLiteral("select FieldsData,idContact from Contacts"),
                    QStringLiteral("update Contacts set FieldsData=:P0 where idContact=:P1"));
  ConvertFieldsData(DB, QStringLiteral("select FieldsData,idContact from Groups"),
                    QStringLiteral("update Groups set FieldsData=:P0 where idContact=:P1"));
}

// ---------------------------------------------------------------------------------------------
// Message dates, long texts, attachment names, address fields

void ConvertMessageDatesToUTC(TDB& DB) {
  // Null is kept beside the dates because the converted date alone cannot tell a missing value
  // from a zero one when the row is written back.
  struct TRow {
    TDateTime Dates[3];
    bool Null[3];
    int64_t Id;
  };
  std::vector<TRow> rows;
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select Created,Sent,Received,idMessage from Messages"));
    for (; !q->Eof(); q->Next()) {
      TRow r{{q->Field(0).AsDateTime(), q->Field(1).AsDateTime(), q->Field(2).AsDateTime()},
             {q->Field(0).IsNull(), q->Field(1).IsNull(), q->Field(2).IsNull()},
             q->Field(3).AsInt64()};
      // With three zero dates there is nothing to shift. One non-zero date is enough to rewrite
      // the row, and the zero ones then go back unchanged.
      if (r.Dates[0].IsZero() && r.Dates[1].IsZero() && r.Dates[2].IsZero()) continue;
      // Nothing in the row records that it was converted, so a second run would shift the dates
      // again. This step must run once for a database.
      for (TDateTime& d : r.Dates)
        if (!d.IsZero()) d = LocalDateTimeToUTC(d);
      rows.push_back(r);
    }
    q->Close();
  }
  if (rows.empty()) return;
  TSQLRef u = DB.PrepareWriteSQL(
      1, QStringLiteral("update Messages set Created=:P0,Sent=:P1,Received=:P2 where idMessage=:P3"));
  for (const TRow& r : rows) {
    // A missing date stays missing rather than becoming the zero date.
    for (int i = 0; i < 3; ++i) {
      if (r.Null[i])
        u->Params(i).SetNull();
      else
        u->Params(i).SetDateTime(r.Dates[i]);
    }
    u->Params(3).SetInt64(r.Id);
    u->ExecQuery();
  }
}

// Must run once: afterwards the blob column holds just the tail, and another run would write the
// start of that tail over the head in the text column.
void SplitLongTexts(TDB& DB) {
  struct TSplit {
    const char* Select;
    const char* Update;
    // The longest head wanted in the text column; the column's own size may lower it further
    // below.
    int Length;
  };
  static const TSplit splits[] = {
      {"select FieldsData2,idContact from Contacts",
       "update Contacts set FieldsData=:P0,FieldsData2=:P1 where idContact=:P2", 3000},
      {"select FieldsData2,idContact from Groups",
       "update Groups set FieldsData=:P0,FieldsData2=:P1 where idContact=:P2", 3000},
      {"select Text2,idNoteTab from NoteTabs where Text2<>''",
       "update NoteTabs set Text=:P0,Text2=:P1 where idNoteTab=:P2", 4000},
      {"select FieldsData2,idPassEntry from PassEntries",
       "update PassEntries set FieldsData=:P0,FieldsData2=:P1 where idPassEntry=:P2", 2000},
      {"select Text2,idTask from Tasks where Text2<>''", "update Tasks set Text=:P0,Text2=:P1 where idTask=:P2",
       3000},
      {"select Text2,idToDo from ToDos where Text2<>''", "update ToDos set Text=:P0,Text2=:P1 where idToDo=:P2",
       3000},
  };
  for (const TSplit& s : splits) {
    std::vector<std::pair<QString, int64_t>> rows;
    {
      TSQLRef q = DB.ExecReadSQL(QLatin1String(s.Select));
      for (; !q->Eof(); q->Next()) {
        QString text = AnsiToString(q->Field(0).AsByteArray());
        // The selects on FieldsData2 have no condition, so rows with an empty blob arrive here
        // too. Without this test their text column would be overwritten with nothing.
        if (!text.isEmpty()) rows.emplace_back(std::move(text), q->Field(1).AsInt64());
      }
      q->Close();
    }
    if (rows.empty()) continue;
    TSQLRef u = DB.PrepareWriteSQL(1, QLatin1String(s.Update));
    // The text columns of tasks and to-dos hold 2000 bytes, fewer than the head meant for them:
    // a longer head would be cut off, so the head ends where the column does.
    const int length = std::min(s.Length, u->Params(0).SQLLen());
    for (const auto& [text, id] : rows) {
      // Written back through the code page it was read with (one byte a character), so that no
      // byte changes.
      u->Params(0).SetBytes(StringToAnsi(text.left(length)));
      // For a text no longer than the head, mid gives an empty string, which clears the blob
      // column so that the text is not held twice.
      u->Params(1).SetBytes(StringToAnsi(text.mid(length)));
      u->Params(2).SetInt64(id);
      u->ExecQuery();
    }
  }
}

// Every stored name is taken to be ANSI. A name already in UTF-8 cannot be told apart and would be
// encoded a second time, so this must run before such names are stored.
void ConvertAttachmentNames(TDB& DB) {
  std::vector<std::pair<QString, int64_t>> rows;
  {
    TSQLRef q =
        DB.ExecReadSQL(QStringLiteral("select FileName,idAttachment from Attachments where FileName<>''"));
    for (; !q->Eof(); q->Next()) {
      const QByteArray stored = q->Field(0).AsByteArray();
      QString name = AnsiToString(stored);
      // Pure ASCII names have the same bytes in both encodings and are skipped. A name with an
      // accented letter grows, as that letter takes at least two bytes in UTF-8.
      if (name.toUtf8() != stored) rows.emplace_back(std::move(name), q->Field(1).AsInt64());
    }
    q->Close();
  }
  if (rows.empty()) return;
  TSQLRef u = DB.PrepareWriteSQL(1, QStringLiteral("update Attachments set FileName=:P0 where idAttachment=:P1"));
  for (const auto& [name, id] : rows) {
    u->Params(0).SetString(name);
    u->Params(1).SetInt64(id);
    u->ExecQuery();
  }
}

// Groups the ids by distance alone, which works only because they are read in ascending order. Ids
// 5, 6, 9, 10 and 15 get the parents 5, 5, 5, 10 and 15: 9 is still within 5 + 4, while 10 is past
// it and starts a new group.
void SetAddressFieldParents(TDB& DB) {
  std::vector<int32_t> ids;
  {
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select idField from ContactFields where FieldType=7 order by idField"));
    for (; !q->Eof(); q->Next()) ids.push_back(q->Field(0).AsInteger());
    q->Close();
  }
  if (ids.empty()) return;
  TSQLRef u = DB.PrepareWriteSQL(1, QStringLiteral("update ContactFields set idParent=:P0 where idField=:P1"));
  int32_t head = 0;
  for (int32_t id : ids) {
    if (head + 4 < id) head = id;
    u->Params(0).SetInt64(head);
    u->Params(1).SetInt64(id);
    u->ExecQuery();
  }
}

// ---------------------------------------------------------------------------------------------
// Threading rebuild

namespace {

// Built on first use, so a parser can be installed during static initialisation of another file.
// No lock guards it: it must not be replaced while workers run.
TThreadingHeaderParser& ParserSlot() {
  static TThreadingHeaderParser parser;
  return parser;
}

// Atomic because both workers read it while inflating.
std::atomic<qint64> g_inflateLimit{DefaultUpgradeInflateLimit};

}  // namespace

void SetUpgradeInflateLimit(qint64 Limit) { g_inflateLimit = Limit > 0 ? Limit : DefaultUpgradeInflateLimit; }

namespace {

// A zlib stream inflated; empty when it does not inflate or would grow past the limit.
QByteArray Inflate(const QByteArray& data) {
  if (data.isEmpty()) return QByteArray();
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return QByteArray();
  // Read once, so that one stream is held to one limit even if the setting changes meanwhile.
  const qint64 limit = g_inflateLimit.load();
  QByteArray out;
  char buffer[65536];
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof(buffer);
    rc = inflate(&zs, Z_NO_FLUSH);
    const qsizetype got = static_cast<qsizetype>(sizeof(buffer) - zs.avail_out);
    // The size is tested before the block is appended, so out never grows past the limit. A
    // damaged stream and one that makes no more progress end here as well, and the zlib state must
    // be released on this path too.
    if ((rc != Z_OK && rc != Z_STREAM_END) || out.size() + got > limit) {
      inflateEnd(&zs);
      return QByteArray();
    }
    // Used-up input alone does not end the loop: a full buffer can mean that zlib still holds
    // output to hand over.
    out.append(buffer, got);
  } while (rc != Z_STREAM_END && (zs.avail_in > 0 || zs.avail_out == 0));
  inflateEnd(&zs);
  // A stream cut short runs out of input without reaching its end mark. What was inflated so far
  // is dropped then, so callers never see partial headers.
  return rc == Z_STREAM_END ? out : QByteArray();
}

}  // namespace

void SetThreadingHeaderParser(TThreadingHeaderParser Parser) { ParserSlot() = std::move(Parser); }
const TThreadingHeaderParser& ThreadingHeaderParser() { return ParserSlot(); }

void TFolderQueue::Add(int32_t idFolder) {
  std::lock_guard<std::mutex> lock(FLock);
  FFolders.push_back(idFolder);
}

// Test and removal happen under one lock, so two workers cannot get the same folder. On false,
// idFolder keeps its old value.
bool TFolderQueue::Take(int32_t& idFolder) {
  std::lock_guard<std::mutex> lock(FLock);
  if (FFolders.empty()) return false;
  idFolder = FFolders.front();
  FFolders.pop_front();
  return true;
}

// The connection settings are copied here, so the worker does not touch DB later. The queue is
// held by reference and must outlive the worker. The thread starts in the body, when all members,
// the atomics included, are initialised.
TUpdateMessagesThread::TUpdateMessagesThread(TDatabase& DB, TFolderQueue& Folders)
    : FFolders(Folders),
      FDatabaseName(DB.DatabaseName()),
      FDBParams(DB.DBParams()),
      FPassword(DB.Password()),
      FCryptoAlg(DB.CryptoAlg()) {
  FThread = std::thread([this] { Execute(); });
}

// Waits for the worker to run out of folders or fail, as there is no way to stop it early.
// Destroying a std::thread that is still joinable would end the program.
TUpdateMessagesThread::~TUpdateMessagesThread() {
  if (FThread.joinable()) FThread.join();
}

// The connection is opened, used and closed on the worker's own thread. An exception ends this
// worker, not just the folder at hand; folders still queued are left to the other worker.
void TUpdateMessagesThread::Execute() {
  try {
    TDB db;
    db.DBParams() = FDBParams;
    db.Open(FDatabaseName);
    db.SetPassword(FPassword, static_cast<TABSCryptoAlgorithm>(FCryptoAlg));
    int32_t idFolder = 0;
    while (FFolders.Take(idFolder)) UpdateFolder(db, idFolder);
    db.Close();
  } catch (...) {
    // A failed worker leaves its folders as they were; the upgrade goes on.
  }
  // Set after success and failure alike. If a failed worker skipped it, the polling loop in
  // RebuildMessageThreading would never end.
  FFinished = true;
}

// Threads one folder by itself: parents are sought among the messages already read, which is why
// the select orders by Created, so that a reply normally follows what it answers. A parent in
// another folder is not found.
void TUpdateMessagesThread::UpdateFolder(TDB& DB, int32_t idFolder) {
  const TThreadingHeaderParser& parse = ThreadingHeaderParser();
  std::vector<int64_t> ids;            // message ids in reading order
  QHash<QString, int> messageIds;      // Message-ID -> position of the first message with it
  QHash<QString, int> threadIds;       // thread id -> position of the first message using it
  // Three outcomes steer the parent search: 0 for a blank key, -1 for a key that no message read
  // so far has, otherwise the idMessage found.
  auto lookup = [&ids](const QHash<QString, int>& list, const QString& key) -> int64_t {
    if (key.trimmed().isEmpty()) return 0;
    auto it = list.constFind(key);
    return it == list.constEnd() ? -1 : ids[static_cast<size_t>(*it)];
  };

  TSQLRef q = DB.PrepareReadSQL(
      QStringLiteral("select idMessage,Headers,idUser from Messages where idFolder=:P0 order by Created"));
  q->Params(0).SetInt64(idFolder);
  q->ExecQuery();
  // One transaction covers the folder up to the commit after the loop, so that a failure halfway
  // does not leave part of it threaded.
  DB.StartTransaction(1);
  TSQLRef update = DB.PrepareWriteSQL(
      1, QStringLiteral("update Messages set idMessageStr=:P0,idThread=:P1,idParent=:P2 where idMessage=:P3"));
  TSQLRef insert = DB.PrepareWriteSQL(
      1, QStringLiteral("insert into MessageEmails (idUser,idMessage,Email,EmailType) values(:P0,:P1,:P2,:P3)"));
  for (; !q->Eof(); q->Next()) {
    const int64_t idMessage = q->Field(0).AsInt64();
    const int32_t idUser = q->Field(2).AsInteger();
    const int i = static_cast<int>(ids.size());
    ids.push_back(idMessage);

    const QByteArray headers = Inflate(q->Field(1).AsBlob());
    // Headers that are missing, damaged or too large, or a parser that was not installed, give
    // empty values. The message is still updated, with empty ids and parent 0, and gets no address
    // rows.
    const TThreadingHeaders h = headers.isEmpty() || !parse ? TThreadingHeaders{} : parse(headers);

    // The ids as the message model reads them, written through the ANSI code page as the model
    // writes them, so that an 8-bit id keeps its bytes and the model's lookups by id find it.
    const QString& messageId = h.MessageID;
    if (!messageId.isEmpty() && !messageIds.contains(messageId)) messageIds.insert(messageId, i);

    const QString& inReplyTo = h.InReplyTo;
    const QStringList& refs = h.References;
    const QString& threadId = h.ThreadID;
    int64_t parent = lookup(messageIds, inReplyTo);
    // References are tried from the last to the first, so the nearest known ancestor wins. If
    // In-Reply-To names "b", which is not in the folder, and References holds "a", which belongs
    // to message 10, the first lookup gives -1 and this loop sets parent to 10.
    for (qsizetype r = refs.size() - 1; parent <= 0 && r >= 0; --r) parent = lookup(messageIds, refs[r]);
    // Reached with -1 when ids were given but none was found. Two replies to the same absent
    // message share a thread id, so the second is placed under the first. Without any ids parent
    // is 0 and this step is skipped.
    if (parent < 0) parent = lookup(threadIds, threadId);
    if (parent < 0) parent = 0;
    // Entered only after the lookup above: earlier, the first message of a thread would find
    // itself there and become its own parent.
    if (!threadId.isEmpty() && !threadIds.contains(threadId)) threadIds.insert(threadId, i);

    update->Params(0).SetBytes(StringToAnsi(messageId));
    update->Params(1).SetBytes(StringToAnsi(threadId));
    update->Params(2).SetInt64(parent);
    update->Params(3).SetInt64(idMessage);
    update->ExecQuery();

    // Sorted and without duplicates: an address keeps the first type it was found with.
    std::map<QString, int> addresses;
    // Types run upwards and emplace does not overwrite, so an address in both From and Cc gives
    // one row of type 0. Lower-casing first makes spellings that differ in case count as one
    // address.
    for (int type = 0; type < 4; ++type)
      for (const QString& a : h.Addresses[static_cast<size_t>(type)])
        if (!a.isEmpty()) addresses.emplace(a.toLower(), type);
    for (const auto& [address, type] : addresses) {
      insert->Params(0).SetInt64(idUser);
      insert->Params(1).SetInt64(idMessage);
      insert->Params(2).SetString(address);
      insert->Params(3).SetInt64(type);
      insert->ExecQuery();
    }
    // Counts messages written, not yet committed, which is enough for the progress display.
    ++FTotalCount;
  }
  DB.CommitTransaction(1);
  q->Close();
}

namespace {

// The trigger and indexes that the rebuild's writes would only slow down.
void SetThreadingObjectsActive(TDatabase& DB, bool Active, bool NoShowError) {
  const QString state = Active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
  QString script;
  // Joined into one script of statements such as "ALTER TRIGGER MESSAGES_BU0 INACTIVE;". Setting
  // an index active again builds it anew from the rows.
  for (const char* object : {"TRIGGER MESSAGES_BU0", "TRIGGER MESSAGEEMAILS_BI0", "INDEX MESSAGES_IDX3",
                             "INDEX MESSAGES_IDX4", "INDEX MESSAGEEMAILS_IDX1", "INDEX MESSAGEEMAILS_IDX2"})
    script += QStringLiteral("ALTER %1 %2;").arg(QLatin1String(object), state);
  DB.ExecSQLStrings(1, script, false, NoShowError);
}

}  // namespace

void RebuildMessageThreading(TDatabase& DB) {
  const int32_t total = DB.ReadFieldAsInteger(QStringLiteral("select count(idMessage) from Messages"));
  if (total == 0) return;
  ShowStatusText(QString(), GetLangStr(3327), false);
  try {
    SetThreadingObjectsActive(DB, false, false);
    TFolderQueue folders;
    {
      // Folders without messages are left out. The queue must be full before the workers start,
      // because a worker takes an empty queue to mean that the work is done.
      TSQLRef q = DB.ExecReadSQL(QStringLiteral(
          "select F.idFolder from MailFolders F where (select first 1 idMessage from Messages M where "
          "F.idFolder=M.idFolder) is not null"));
      for (; !q->Eof(); q->Next()) folders.Add(q->Field(0).AsInteger());
      q->Close();
    }
    {
      // Leaving this block, also by an exception, joins both workers. The trigger and indexes are
      // therefore not switched back on while a worker is still writing.
      TUpdateMessagesThread first(DB, folders), second(DB, folders);
      while (!first.Finished() || !second.Finished()) {
        StatusProgress(first.TotalCount() + second.TotalCount(), total);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
  } catch (...) {
    // Errors of this second attempt are kept quiet and swallowed, so that the caller gets the
    // exception that stopped the rebuild.
    try {
      SetThreadingObjectsActive(DB, true, true);
    } catch (...) {
    }
    HideStatus();
    throw;
  }
  SetThreadingObjectsActive(DB, true, false);
  HideStatus();
}

// ---------------------------------------------------------------------------------------------
// Copy with progress

TCopyResult CopyFileWithProgress(const QString& Source, const QString& Target) {
  QFile in(Source);
  if (!in.open(QIODevice::ReadOnly)) return TCopyResult::Failed;
  struct stat st {};
  // Asks the open handle rather than the path, so the permissions are those of the very file being
  // read.
  if (::fstat(in.handle(), &st) != 0) return TCopyResult::Failed;
  // The copy holds what the database holds: it is made anew, never over an existing file nor
  // through a link planted at its name, and with the database's own permissions (the umask
  // could only narrow them; fchmod makes them exact).
  const mode_t mode = st.st_mode & 0777;
  const int fd = ::open(QFile::encodeName(Target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        mode);
  if (fd < 0) return TCopyResult::Failed;
  QFile out;
  // Once this open succeeds, out owns fd and closes it; the explicit close belongs to the failure
  // branch alone.
  if (::fchmod(fd, mode) != 0 || !out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    QFile::remove(Target);
    return TCopyResult::Failed;
  }
  // (A file opened by its handle has no name to remove it by.)
  const auto fail = [&](TCopyResult result) {
    out.close();
    QFile::remove(Target);
    return result;
  };
  const int64_t total = in.size();
  int64_t copied = 0;
  QByteArray buffer;
  for (;;) {
    // Shifting by 20 turns bytes into whole megabytes, which keeps the numbers within int for
    // large files: 5767168 bytes (5.5 MB) show as 5. Cancel is looked at once for each block of up
    // to 1 MB.
    StatusProgress(static_cast<int>(copied >> 20), static_cast<int>(total >> 20));
    if (StatusCancel()) return fail(TCopyResult::Cancelled);
    buffer = in.read(1 << 20);
    // An empty read means the end of the file or a read error; the error check after the loop
    // tells them apart.
    if (buffer.isEmpty()) break;
    if (out.write(buffer) != buffer.size()) return fail(TCopyResult::Failed);
    copied += buffer.size();
  }
  // A full disk may show only when the last bytes reach it.
  if (in.error() != QFileDevice::NoError || !out.flush() || ::fsync(out.handle()) != 0)
    return fail(TCopyResult::Failed);
  return TCopyResult::Copied;
}
