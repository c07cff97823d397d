#include "mail/messages/MessageList.h"

#include <QHash>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "database/Data.h"
#include "foundation/LangStr.h"
#include "foundation/StatusFrm.h"
#include "model/config/Categories.h"
#include "model/core/Attachments.h"
#include "model/core/StreamStrings.h"
#include "platform/Errors.h"
#include "platform/ui/Frontend.h"

namespace {
// Rows between two turns of the window message loop while a long load runs on the main thread.
constexpr int PumpEvery = 10000;

const QString FollowUpJoin =
    QStringLiteral(" left join ToDoEditView T on FollowUpID=idMessage and T.Status=0");
}  // namespace

TMessageList::TMessageList(TDB* DB) : TItemListOf<TMessage>(DB, itMessage) {}

TMessageList::~TMessageList() {
  // The messages point into each other through the thread caches; none of that may be read
  // while the list frees them.
  FFirstChildValid = FLastChildValid = true;
  FReverseThreads = false;
}

std::unique_ptr<TQIROItem> TMessageList::CreateItem() { return std::make_unique<TMessage>(this); }

void TMessageList::SetReverseThreads(bool Value) {
  if (Value == FReverseThreads) return;
  FReverseThreads = Value;
  FFirstChildValid = false;
}

void TMessageList::Delete(int Index) {
  TQIROItemList::Delete(Index);
  // A removed message may be another's cached first or last child: the getters rebuild the
  // caches before they hand out a pointer again.
  InvalidateThreadCaches();
}

void TMessageList::DeleteMessage(int64_t idMessage) {
  TMessage* m = FindItem(idMessage);
  if (!m) return;
  DB()->ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), idMessage, false);
  Delete(IndexOf(m));
}

// --- loading ------------------------------------------------------------------------------------

QString TMessageList::ReadPlaceholders() {
  QString s;
  for (int i = 0; i < ReadBatch; ++i) s += (i ? QStringLiteral(",:P%1") : QStringLiteral(":P%1")).arg(i);
  return s;
}

void TMessageList::BindRead(TSQL& Q, const std::vector<int64_t>& IDs, size_t Start) {
  const size_t n = std::min<size_t>(ReadBatch, IDs.size() - Start);
  for (int i = 0; i < ReadBatch; ++i) Q.Params(i).SetInt64(IDs[Start + (static_cast<size_t>(i) < n ? i : 0)]);
}

void TMessageList::LoadFromQuery(TSQL& SQL) {
  const bool pump = IsMainThread();
  int rows = 0;
  while (!SQL.Eof()) {
    AddNew()->LoadFromQuery(SQL);
    if (pump && ++rows % PumpEvery == 0) Frontend().ProcessMessages();
    SQL.Next();
  }
  SQL.Close();
  InvalidateThreadCaches();
  LoadCategories();
}

void TMessageList::LoadLight() {
  Clear();
  // The view, condition and order of LoadAll, so the same rows in the same order.
  QString sql = QStringLiteral("select idMessage,M.idParent,idFolder,M.Created,M.LastChanged from %1").arg(LoadTable());
  if (!SelectStr().isEmpty()) sql += QStringLiteral(" where ") + SelectStr();
  if (!KindSQL().OrderBy.isEmpty()) sql += QStringLiteral(" order by ") + KindSQL().OrderBy;
  TSQLRef q = DB()->ExecReadSQL(sql);
  const bool pump = IsMainThread();
  int rows = 0;
  // What a new item takes from its database, worked out once for every row.
  TRowsScope scope(*this);
  for (; !q->Eof(); q->Next()) {
    static_cast<TMessage*>(AddForRow())->LoadLightRow(*q);
    if (pump && ++rows % PumpEvery == 0) Frontend().ProcessMessages();
  }
  q->Close();
  InvalidateThreadCaches();
  // A light row has no category, so LoadCategories would give none.
  MarkLight();
}

TItemStamps TMessageList::ReadStamps() const {
  QString sql = QStringLiteral("select idMessage,M.LastChanged from %1").arg(LoadTable());
  if (!SelectStr().isEmpty()) sql += QStringLiteral(" where ") + SelectStr();
  TItemStamps stamps;
  TSQLRef q = DB()->ExecReadSQL(sql);
  const bool pump = IsMainThread();
  for (; !q->Eof(); q->Next()) {
    stamps.push_back(TItemStamp{q->Field(0).AsInt64(), q->Field(1).AsDateTime()});
    if (pump && stamps.size() % PumpEvery == 0) Frontend().ProcessMessages();
  }
  q->Close();
  return stamps;
}

void TMessageList::RunLoader(const QString& SQLText, const std::function<void(TSQL&)>& Bind) {
  TSQLRef q = DB()->PrepareReadSQL(SQLText);
  Bind(*q);
  q->ExecQuery();
  LoadFromQuery(*q);
}

void TMessageList::Load(const QString& ID) {
  if (ID.isEmpty()) return;
  std::vector<int64_t> ids;
  for (const QString& s : ID.split(u',')) {
    bool ok = false;
    const qlonglong v = s.trimmed().toLongLong(&ok);
    if (!ok) throw EQIROError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    if (std::find(ids.begin(), ids.end(), v) == ids.end()) ids.push_back(v);
  }
  // Batches of ids in one prepared text; a short batch repeats its first id. The rows are put
  // in the order of the ids, as one query per id would give them.
  const QString sql = QStringLiteral("select %1,Completion from %2%3 where idMessage in (%4)")
                          .arg(LoadFields(), LoadTable(), FollowUpJoin, ReadPlaceholders());
  std::unordered_map<int64_t, std::unique_ptr<TQIROItem>> found;
  for (size_t start = 0; start < ids.size(); start += ReadBatch) {
    TSQLRef q = DB()->PrepareReadSQL(sql);
    BindRead(*q, ids, start);
    q->ExecQuery();
    while (!q->Eof()) {
      std::unique_ptr<TQIROItem> m = CreateItem();
      m->LoadFromQuery(*q);
      const int64_t id = m->idItem();
      found.try_emplace(id, std::move(m));
      q->Next();
    }
    q->Close();
  }
  for (int64_t id : ids)
    if (auto it = found.find(id); it != found.end()) Add(std::move(it->second));
  InvalidateThreadCaches();
  LoadCategories();
}

void TMessageList::ReadContentRows(const std::vector<int64_t>& IDs, const std::function<void(TSQL&)>& Row) const {
  if (IDs.empty()) return;
  TSQLRef q = DB()->PrepareReadSQL(
      QStringLiteral("select %1 from %2 where idMessage in (%3)").arg(LoadFields(), LoadTable(), ReadPlaceholders()));
  for (size_t start = 0; start < IDs.size(); start += ReadBatch) {
    BindRead(*q, IDs, start);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) Row(*q);
    q->Close();
  }
}

void TMessageList::LoadFromAccount(int32_t idAccount, bool LoadThreads) {
  Clear();
  const QString head = QStringLiteral("select %1,Completion from %2%3 where ").arg(LoadFields(), LoadTable(), FollowUpJoin);
  if (idAccount != 2) {
    RunLoader(head + QStringLiteral("idFolder=any(select idFolder from MailFolderView where idAccount=:P0)"),
              [idAccount](TSQL& q) { q.Params(0).SetInt64(idAccount); });
  } else if (LoadThreads) {
    RunLoader(head + QStringLiteral("idFolder=any(select InboxFolder from MailAccountView) or idMessage>0 and "
                                    "idMessage=any(select idItem from IndexView where idParent=2)"),
              [](TSQL&) {});
  } else {
    RunLoader(head + QStringLiteral("idFolder=any(select InboxFolder from MailAccountView)"), [](TSQL&) {});
  }
}

void TMessageList::LoadFromFolder(int32_t idFolder, bool LoadThreads) {
  Clear();
  QString sql = QStringLiteral("select %1,Completion from %2%3 where idFolder=:P0").arg(LoadFields(), LoadTable(), FollowUpJoin);
  if (LoadThreads)
    sql += QStringLiteral(" union select %1,Completion from IndexView I left join %2 on idItem=idMessage%3 where "
                          "I.idParent=:P0")
               .arg(LoadFields(), LoadTable(), FollowUpJoin);
  RunLoader(sql, [idFolder, LoadThreads](TSQL& q) {
    q.Params(0).SetInt64(idFolder);
    // ":P0" twice in the text is two positional parameters.
    if (LoadThreads && q.ParamCount() > 1) q.Params(1).SetInt64(idFolder);
  });
}

void TMessageList::LoadCategories() {
  std::vector<TMessage*> messages;
  messages.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) messages.push_back(Get(i));
  LoadCategories(messages);
}

void TMessageList::LoadCategories(const std::vector<TMessage*>& Messages) {
  std::vector<TCategory*> named;
  for (TMessage* m : Messages)
    if (m->FCategory && m->FCategory->idCategory() != 0) named.push_back(m->FCategory.get());
  if (named.empty()) return;
  TCategoryList categories(DB());
  categories.Load(TCategoryTypes{ctCategory});
  QHash<int32_t, const TCategory*> byId;
  // Searched from the last entry: with a duplicate id the later one wins.
  for (int i = 0; i < categories.Count(); ++i) byId.insert(categories[i]->idCategory(), categories[i]);
  for (TCategory* c : named)
    if (auto it = byId.constFind(c->idCategory()); it != byId.constEnd()) c->Assign(it.value(), true);
}

void TMessageList::LoadFromStream(QIODevice& Stream) {
  Clear();
  const int32_t n = ReadInt32(Stream);
  for (int32_t i = 0; i < n; ++i) AddNew()->LoadFromStream(Stream);
  InvalidateThreadCaches();
}

void TMessageList::LoadAttachments() {
  TQIROItemList::LoadAttachments(true);
  // The files go back into the parsed messages whose source is in memory; the others read
  // their source only when the whole message is asked for (SourceFull puts them back then), so
  // loading the attachments of many messages reads no message blob.
  for (int i = 0; i < Count(); ++i) {
    TMessage* m = Get(i);
    if (const TAttachmentList* a = m->AttachmentsIfAny(); a && a->Count() > 0 && !m->FSource.IsEmpty())
      m->LoadAttachmentsToMessage();
  }
}

void TMessageList::ReadBlobs(const std::vector<TMessage*>& Messages, const TStoredBlobsEvent& Each) {
  std::vector<int64_t> ids;
  std::unordered_map<int64_t, TMessage*> byID;
  for (TMessage* m : Messages)
    if (m->SourceUnread() && byID.emplace(m->idItem(), m).second) ids.push_back(m->idItem());
  if (ids.empty()) return;
  TSQLRef q = DB()->PrepareReadSQL(
      QStringLiteral("select idMessage,Headers,Body from MessageView where idMessage in (%1)").arg(ReadPlaceholders()));
  for (size_t start = 0; start < ids.size(); start += ReadBatch) {
    BindRead(*q, ids, start);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) {
      const auto it = byID.find(q->Field(0).AsInt64());
      if (it == byID.end()) continue;
      const auto blob = [&q](int Column) { return q->Field(Column).IsNull() ? QByteArray() : q->Field(Column).AsBlob(); };
      Each(it->second, blob(1), blob(2));
    }
    q->Close();
  }
}

void TMessageList::ReadAddressRows(const std::vector<TMessage*>& Messages, const TAddressRowsEvent& Each) {
  std::vector<int64_t> ids;
  std::unordered_map<int64_t, std::pair<TMessage*, TAddressRows>> byID;
  for (TMessage* m : Messages)
    if (m->FIsStored && byID.try_emplace(m->idItem(), m, TAddressRows()).second) ids.push_back(m->idItem());
  if (ids.empty()) return;
  TSQLRef q = DB()->PrepareReadSQL(
      QStringLiteral("select idMessage,Email,EmailType from MessageEmailView where idMessage in (%1)")
          .arg(ReadPlaceholders()));
  for (size_t start = 0; start < ids.size(); start += ReadBatch) {
    BindRead(*q, ids, start);
    q->ExecQuery();

    for (; !q->Eof(); q->Next())
      if (const auto it = byID.find(q->Field(0).AsInt64()); it != byID.end())
        it->second.second.emplace_back(q->Field(1).AsString(), q->Field(2).AsInteger());
    q->Close();
  }
  for (int64_t id : ids) {
    auto& [message, rows] = byID[id];
    Each(message, std::move(rows));
  }
}

// --- storing ------------------------------------------------------------------------------------

void TMessageList::Store(bool ShowStatus) {
  if (ShowStatus) StatusText(GetLangStr(1004));
  if (Count() == 0) return;
  TDB& db = *DB();
  db.StartTransaction(1);
  for (int i = 0; i < Count(); ++i) {
    Get(i)->Store(true, true, true);
    if (ShowStatus) StatusProgress(i, Count() - 1);
  }
  db.CommitTransaction(1);
}

void TMessageList::StoreConversations(int32_t AidFolder) {
  if (Count() == 0) return;
  TDB& db = *DB();
  db.StartTransaction(1);
  TSQLRef d = db.PrepareWriteSQL(1, QStringLiteral("delete from IndexView where idParent=:P0"));
  d->Params(0).SetInt64(AidFolder);
  d->ExecQuery();
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView(idItem,idParent) values(:P0,:P1)"));
  for (int i = 0; i < Count(); ++i) {
    const TMessage* m = Get(i);
    if (m->idFolder() == AidFolder) continue;
    q->Params(0).SetInt64(m->idItem());
    q->Params(1).SetInt64(AidFolder);
    q->ExecQuery();
  }
  db.CommitTransaction(1);
}

// --- order and threads --------------------------------------------------------------------------

void TMessageList::SortByLevel(bool) {
  const int n = Count();
  struct TKey {
    int Level;
    double Created;
    int At;
  };
  std::vector<TKey> keys;
  keys.reserve(n);
  for (int i = 0; i < n; ++i) keys.push_back({Get(i)->Level(), Get(i)->Created().Value, i});
  std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
    if (a.Level != b.Level) return a.Level < b.Level;
    return a.Created > b.Created;
  });
  // Taken out from the end (no shifting), put back in the sorted order.
  std::vector<std::unique_ptr<TQIROItem>> owned(static_cast<size_t>(n));
  for (int i = n - 1; i >= 0; --i) owned[static_cast<size_t>(i)] = Extract(i);
  for (const TKey& k : keys) Add(std::move(owned[static_cast<size_t>(k.At)]));
}

void TMessageList::UpdateFollowUp() {
  for (int i = 0; i < Count(); ++i) Get(i)->FFollowUp = -2;
  TSQLRef q = DB()->ExecReadSQL(QStringLiteral("select FollowUpID,Completion from ToDoEditView where Status=0 and FollowUpID>0"));
  while (!q->Eof()) {
    if (TMessage* m = FindItem(q->Field(0).AsInt64())) m->FFollowUp = q->Field(1).AsInteger();
    q->Next();
  }
  q->Close();
}

void TMessageList::UpdateLastChilds() {
  // Levels and roots by the stored parents, each computed once.
  const int n = Count();
  for (int i = 0; i < n; ++i) Get(i)->FLastChild = nullptr;
  for (int i = 0; i < n; ++i) {
    TMessage* m = Get(i);
    TMessage* parent = FindItem(m->FidParent);
    if (!parent || parent == m || parent->Level() == 0) continue;
    TMessage* root = parent;
    int guard = 0;
    while (TMessage* up = FindItem(root->FidParent)) {
      if (up == root || ++guard > 1000) break;
      root = up;
    }
    if (!root->FLastChild || root->FLastChild->Created() < m->Created()) root->FLastChild = m;
  }
  FLastChildValid = true;
  FLastChildCount = n;
}

void TMessageList::UpdateFirstChilds() {
  // Valid from the start: the getters below must not run this again.
  FFirstChildValid = true;
  const int n = Count();
  FFirstChildCount = n;
  std::vector<TMessage*> parents(n);
  for (int i = 0; i < n; ++i) {
    TMessage* m = Get(i);
    m->FFirstChild = nullptr;
    TMessage* p = m->FidParent > 0 ? FindItem(m->FidParent) : nullptr;
    parents[i] = p == m ? nullptr : p;
  }
  for (int i = 0; i < n; ++i) {
    TMessage* m = Get(i);
    TMessage* p = parents[i];
    if (p && (!p->FFirstChild || p->FFirstChild->Created() < m->Created())) p->FFirstChild = m;
  }
  for (int i = 0; i < n; ++i) {
    TMessage* m = Get(i);
    TMessage* p = parents[i];
    if (m->FidParent <= 0 || m->FFirstChild || !p) continue;
    TMessage* c = p->FFirstChild;
    if (c != m) m->FFirstChild = c->FFirstChild ? c->FFirstChild : c;
  }
}
