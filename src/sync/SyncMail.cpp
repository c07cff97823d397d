// The mail family: the configuration records (SyncMailConfig.cpp), folders, rules
// (SyncMailRules.cpp), messages, the message view and message attachments.
#include <cmath>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "foundation/LangStr.h"
#include "mail/Headers.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"
#include "model/config/Categories.h"
#include "model/core/CompressedBlob.h"
#include "platform/Errors.h"
#include "sync/SyncItems.h"
#include "sync/SyncMail.h"

namespace {

// --- folders ---------------------------------------------------------------------------------

/// Folders of every account of both sides. No export test: folders carry no access mask.
class TFolderKind : public TRecordKind<TMailFolder> {
 public:
  TFolderKind(TSyncRun& Run, TMailSides& Sides, TSyncInfoList& Pairs)
      : FRun(Run), FSides(Sides), FPairs(Pairs), FAccountPairs(Run.Pairs(skMailAccounts)) {
    for (int side : {1, 2}) {
      TMailAccountList& accounts = Sides.Accounts(side);
      for (int a = 0; a < accounts.Count(); ++a) {
        TMailFolderList& folders = accounts[a]->Folders();
        for (int i = 0; i < folders.Count(); ++i) FRecs[side].push_back(folders[i]);
      }
    }
  }

  int64_t RecordID(int, TRec r) const override { return R(r)->idItem(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override { return QString::number(R(r)->FolderType()) + u':' + R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override {
    const TMailFolder* x = R(a);
    const TMailFolder* y = R(b);
    return x->Name() == y->Name() && x->FolderType() == y->FolderType() &&
           FAccountPairs.FindIDs(x->Account()->idAccount(), y->Account()->idAccount()) &&
           FPairs.FindIDs(x->idParent(), y->idParent());
  }
  bool Gone(int, TRec r) const override { return FGone.count(r) > 0; }
  /// A folder left where it is stays out of later runs like any item, unless its account went
  /// on the other side too: an account is a configuration record, copied back at once (its new
  /// pair has no time yet), and its folders follow it in the next run.
  bool KeepSurvivorPair(int Side, TRec r) const override {
    const int i = FAccountPairs.IndexOfSyncInfo(R(r)->Account()->idAccount(), Side == 1);
    return i >= 0 && FAccountPairs[i]->LastChanged().Value != 0;
  }

  void Copy(int S, TRec s, TRec t) override {
    TMailFolder* src = R(s);
    TMailFolder* dst = R(t);
    dst->SetidParent(Partner(FPairs, S, src->idParent()));
    if (dst->Name() != src->Name()) dst->SetName(src->Name());
    dst->SetExpanded(src->Expanded());
    dst->SetSyncType(src->SyncType());
    dst->SetInToday(src->InToday());
    dst->SetDeleteDays(src->DeleteDays());
    dst->SetIndex(src->Index());
    if (const int type = src->FolderType(); type >= 0) {
      // The account names its own copy of the source account's special folder: no change of the
      // account's own, so it keeps the time it was copied with (a later time would make the
      // next run copy it back).
      TMailAccount* account = dst->Account();
      const TDateTime changed = account->LastChanged();
      account->SetSpecialFolders(TMailFolderType(type), static_cast<int32_t>(dst->idItem()));
      account->SetLastChanged(changed);
      account->Store(false);
    }
    dst->SetCreated(src->Created());
    dst->SetLastChanged(src->LastChanged());
  }

  /// A new folder in the partner of the source's account; none when that account is unpaired.
  TRec AddNew(int Side, TRec Source) override {
    const int64_t account = Partner(FAccountPairs, 3 - Side, R(Source)->Account()->idAccount());
    TMailAccount* a = account ? FSides.Accounts(Side).FindAccount(static_cast<int32_t>(account)) : nullptr;
    return a ? a->Folders().AddNew() : nullptr;
  }

  void DeleteQueued(int Side, const QString& IDs) override { Delete(Side, IDs); }
  void Finish(const QString& Delete1, const QString& Delete2) override {
    Delete(1, Delete1);
    Delete(2, Delete2);
    // The folders of both sides and the pair rows commit together (CommitWithPairs).
    FRun.DB1.StartTransaction(1);
    FRun.DB2.StartTransaction(1);
    for (int side : {1, 2}) {
      TMailAccountList& accounts = FSides.Accounts(side);
      for (int a = 0; a < accounts.Count(); ++a) accounts[a]->StoreFolders(true);
    }
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
  }

 private:
  /// A folder below Deleted Items is erased with its subfolders; any other is moved there.
  void Delete(int Side, const QString& IDs) {
    if (IDs.isEmpty()) return;
    TMailAccountList& accounts = FSides.Accounts(Side);
    for (const QString& text : IDs.split(u',')) {
      const int64_t id = text.toLongLong();
      for (int a = 0; a < accounts.Count(); ++a) {
        TMailFolderList& folders = accounts[a]->Folders();
        TMailFolder* folder = folders.FindItem(id);
        if (!folder) continue;
        std::unordered_set<TMailFolder*> before;
        for (int i = 0; i < folders.Count(); ++i) before.insert(folders[i]);
        const bool erase = folder->HasParent(accounts[a]->SpecialFolders(mftDeletedItems));
        folders.DeleteFolder(id);
        // An erased folder leaves its list too, so that storing the list does not write it back.
        if (erase) folders.Delete(folders.IndexOf(folder));
        for (int i = 0; i < folders.Count(); ++i) before.erase(folders[i]);
        FGone.insert(before.begin(), before.end());
        break;
      }
    }
  }

  TSyncRun& FRun;
  TMailSides& FSides;
  TSyncInfoList& FPairs;
  TSyncInfoList& FAccountPairs;
  std::unordered_set<TRec> FGone;
};

void AutoSyncMailFolders(TSyncRun& Run, TMailSides& Sides) {
  AutoSyncMailAccounts(Run, Sides);
  for (int side : {1, 2}) {
    TMailAccountList& accounts = Sides.Accounts(side);
    accounts.LoadFolders();
    // Parents before children: a copied folder finds its parent's partner.
    for (int a = 0; a < accounts.Count(); ++a) accounts[a]->Folders().SortByLevel(false);
  }
  TSyncInfoList& pairs = Run.Pairs(skMailFolders);
  TFolderKind kind(Run, Sides, pairs);
  MergeKind(kind, pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Item, true, false});
}

// --- messages --------------------------------------------------------------------------------

/// Two times that are less than a millisecond apart are the same time.
bool SameTime(TDateTime A, TDateTime B) { return std::fabs(A.Value - B.Value) * 86400000.0 < 1.0; }

class TMessageKind : public TItemKind<TMessageList, TMessage> {
 public:
  TMessageKind(TSyncRun& Run, TMessageList& L1, TMessageList& L2, TSyncInfoList& Pairs)
      : TItemKind(Run, L1, L2, Pairs), FFolders(Run.Pairs(skMailFolders)), FAccounts(Run.Pairs(skMailAccounts)) {}

  /// A message whose row went before the merge read it whole has nothing to give or keep.
  bool CanExport(int Side, TRec r) const override { return !(FExamined[Side] && R(r)->Light()); }
  /// A message left where it is stays with its folder: out of later runs while the folder keeps
  /// its pair, back with the folder when that comes back.
  bool KeepSurvivorPair(int Side, TRec r) const override { return Partner(FFolders, Side, R(r)->idFolder()) != 0; }
  /// No new message in a folder whose partner is gone (deleted on the other side, left where it
  /// is without AllowDelete): the message stays with its folder.
  TRec AddNew(int Side, TRec Source) override {
    const int64_t folder = Partner(FFolders, 3 - Side, R(Source)->idFolder());
    if (folder != 0 && !FLiveFolders[Side].count(folder)) return nullptr;
    return TItemKind::AddNew(Side, Source);
  }
  /// The folders of a side after the folder merge.
  void SetLiveFolders(int Side, std::unordered_set<int64_t> IDs) { FLiveFolders[Side] = std::move(IDs); }
  QString MatchKey(int, TRec r) const override { return R(r)->MessageID() + QChar(1) + SubjectOf(R(r)); }
  bool IsEqual(TRec a, TRec b) const override {
    const TMessage* x = R(a);
    const TMessage* y = R(b);
    return SameTime(x->Created(), y->Created()) && SameTime(x->Received(), y->Received()) &&
           x->MessageID() == y->MessageID() && SubjectOf(x) == SubjectOf(y) && FromOf(x) == FromOf(y) &&
           FFolders.FindIDs(x->idFolder(), y->idFolder());
  }

  /// The header values that the equality test needs beyond the loaded columns, read in batches
  /// from the header lines: the subject of a message whose subject column is empty, and the
  /// sender of every unpaired message that may meet an equal one on the other side.
  void Examine(int Side, const std::vector<TRec>& Recs) override {
    ExamineRecords<TMessage>(Recs);
    std::vector<TMessage*> examined;
    examined.reserve(Recs.size());
    for (TRec r : Recs) examined.push_back(R(r));
    List(Side).LoadCategories(examined);
    FExamined[Side] = true;
    FExamine[Side] = Recs;
    FReadAhead[Side].Take(Recs);
    if (Side != 2) return;
    // Only unpaired messages meet the equality test: a paired one is examined because a side
    // changed, and its headers are read when it is copied.
    for (int side : {1, 2}) {
      std::erase_if(FExamine[side], [&](TRec r) { return FPairs.IndexOfSyncInfo(R(r)->idItem(), side == 1) >= 0; });
      std::vector<TMessage*> need;
      for (TRec r : FExamine[side])
        if (R(r)->TQIROItem::Subject().isEmpty() && R(r)->Size() != 0) need.push_back(R(r));
      LoadHeaders(FRun.DB(side), need);
    }
    std::unordered_set<QString> keys[3];
    for (int side : {1, 2})
      for (TRec r : FExamine[side]) keys[side].insert(MatchKey(side, r));
    for (int side : {1, 2}) {
      std::vector<TMessage*> need;
      for (TRec r : FExamine[side])
        if (keys[3 - side].count(MatchKey(side, r)) && R(r)->Size() != 0 && !FParsed.count(R(r))) need.push_back(R(r));
      LoadHeaders(FRun.DB(side), need);
      FExamine[side].clear();
    }
  }

  void Copy(int S, TRec s, TRec t) override { CopyItem(S, *R(s), *R(t)); }
  void CopyItem(int S, TMessage& Src, TMessage& Dst) override {
    FReadAhead[S].Before(List(S), Src);
    Dst.Assign(Src, false);
    const int64_t folder = Partner(FFolders, S, Src.idFolder());
    if (folder == 0) throw ESyncError(QStringLiteral("Message sync error."));
    Dst.SetidFolder(static_cast<int32_t>(folder));
    Dst.SetidAccount(static_cast<int32_t>(Partner(FAccounts, S, Src.idAccount())));
    const int64_t parent = Src.idParent();
    if (parent > 0) {
      const int64_t p = Partner(FPairs, S, parent);
      Dst.SetidParent(p != 0 ? p : -1);
    } else {
      Dst.SetidParent(parent);
    }
    const int64_t category = Src.Category().idCategory();
    Dst.Category().SetidCategory(static_cast<int32_t>(Partner(FRun.Pairs(skCategories), S, category)));
    Dst.Category().SetLastChanged(Src.Category().LastChanged());
    Dst.SetCreated(Src.Created());
    Dst.SetLastChanged(Src.LastChanged());
    FReadAhead[3 - S].BeforeTarget(List(3 - S), Dst);
    // Stored at once into the target's write transaction, which is committed with the pair
    // rows at the end of the kind (a copy committed before its pair row would stay without it
    // when a later write fails, and be copied again by the next run once its source moved),
    // and at a cancel: a cancel keeps what was copied (without pairs; the next run pairs the
    // copies by the equality test).
    Open(&Dst.DB() == &FRun.DB1 ? 1 : 2);
    Dst.Store(true, true, true);
    // The sources are not needed again: a run over many messages keeps only their fields.
    FReadAhead[S].Done(Src);
    FReadAhead[3 - S].Done(Dst);
    Src.Reset();
    Dst.Reset();
  }

  void CommitCopies() {
    for (int side : {1, 2}) Commit(side);
  }

  /// The copies, the deletions and the pair rows commit together (CommitWithPairs).
  void Finish(const QString& Delete1, const QString& Delete2) override {
    for (int side : {1, 2}) Open(side);
    if (!Delete1.isEmpty()) List(1).DeleteItems(Delete1, true, true);
    if (!Delete2.isEmpty()) List(2).DeleteItems(Delete2, true, true);
    StatusNextStep();
    FPairs.Store(true, true);
    CommitWithPairs(FRun, FPairs);
    FOpen[1] = FOpen[2] = false;
  }

 private:
  struct THeaderValues {
    QString Subject, From;
  };

  /// The header and body blobs of a side's sources, and the address rows of its stored targets,
  /// read ahead LoadBatchSize messages a statement in the order the merge examined them: that
  /// is the order of its copies within each pass (a pass copies the unpaired and the changed
  /// records of a side each in that order), so a batch serves the copies that follow. The blobs
  /// wait as stored (compressed) until their message is copied; a few batches are kept at most,
  /// and what an older one still holds is dropped (read again when needed).
  class TReadAhead {
   public:
    void Take(const std::vector<TRec>& Recs) {
      FOrder = Recs;
      FDone.assign(Recs.size(), 0);
      FPos.clear();
      for (size_t i = 0; i < Recs.size(); ++i) FPos.emplace(Recs[i], i);
    }
    /// Src is about to be copied: it gets its blobs, read with those of the next sources
    /// unless they were read ahead already.
    void Before(TMessageList& List, TMessage& Src) {
      if (!Src.SourceUnread()) return;
      if (!FStored.count(&Src)) {
        const auto at = FPos.find(&Src);
        if (at == FPos.end()) return;  // read on first use
        std::vector<TMessage*> batch;
        for (size_t i = at->second; i < FOrder.size() && batch.size() < static_cast<size_t>(LoadBatchSize); ++i) {
          TMessage* m = static_cast<TMessage*>(FOrder[i]);
          if (!FDone[i] && m->SourceUnread() && !FStored.count(m)) batch.push_back(m);
        }
        List.ReadBlobs(batch, [this](TMessage* M, const QByteArray& Headers, const QByteArray& Body) {
          FStored[M] = {Headers, Body};
        });
        FBatches.push_back(std::move(batch));
        if (FBatches.size() > KeepBatches) {
          for (TMessage* m : FBatches.front()) FStored.erase(m);
          FBatches.pop_front();
        }
      }
      if (const auto it = FStored.find(&Src); it != FStored.end()) {
        Src.SetStoredBlobs(it->second.first, it->second.second);
        FStored.erase(it);
      }
    }
    /// Dst is about to be stored over: it gets its address rows, read with those of the next
    /// examined messages unless they were read ahead already, so that rows it keeps are not
    /// written again.
    void BeforeTarget(TMessageList& List, TMessage& Dst) {
      if (!FRows.count(&Dst)) {
        const auto at = FPos.find(&Dst);
        if (at == FPos.end()) return;  // all rows written again
        std::vector<TMessage*> batch;
        for (size_t i = at->second; i < FOrder.size() && batch.size() < static_cast<size_t>(LoadBatchSize); ++i) {
          TMessage* m = static_cast<TMessage*>(FOrder[i]);
          if (!FDone[i] && !FRows.count(m)) batch.push_back(m);
        }
        List.ReadAddressRows(batch, [this](TMessage* M, TMessageList::TAddressRows Rows) {
          FRows[M] = std::move(Rows);
        });
        FRowBatches.push_back(std::move(batch));
        if (FRowBatches.size() > KeepBatches) {
          for (TMessage* m : FRowBatches.front()) FRows.erase(m);
          FRowBatches.pop_front();
        }
      }
      if (const auto it = FRows.find(&Dst); it != FRows.end()) {
        Dst.SetStoredAddressRows(std::move(it->second));
        FRows.erase(it);
      }
    }
    /// A message was copied (or copied over): it is not read again.
    void Done(TMessage& M) {
      if (const auto at = FPos.find(&M); at != FPos.end()) FDone[at->second] = 1;
      FStored.erase(&M);
      FRows.erase(&M);
    }

   private:
    static constexpr size_t KeepBatches = 3;
    std::vector<TRec> FOrder;
    std::vector<char> FDone;
    std::unordered_map<TRec, size_t> FPos;
    std::unordered_map<TMessage*, std::pair<QByteArray, QByteArray>> FStored;
    std::deque<std::vector<TMessage*>> FBatches;
    std::unordered_map<TMessage*, TMessageList::TAddressRows> FRows;
    std::deque<std::vector<TMessage*>> FRowBatches;
  };

  QString SubjectOf(const TMessage* M) const {
    auto it = FParsed.find(M);
    return it != FParsed.end() ? it->second.Subject : M->Subject();
  }
  QString FromOf(const TMessage* M) const {
    auto it = FParsed.find(M);
    return it != FParsed.end() ? it->second.From : M->From();
  }

  void LoadHeaders(TDB& DB, const std::vector<TMessage*>& Messages) {
    if (Messages.empty()) return;
    std::vector<int64_t> ids;
    std::unordered_map<int64_t, TMessage*> byID;
    for (TMessage* m : Messages)
      if (byID.emplace(m->idItem(), m).second) ids.push_back(m->idItem());
    TSQLRef q = DB.PrepareReadSQL(QStringLiteral("select idMessage,Headers from MessageView where idMessage in (%1)")
                                      .arg(TMessageList::ReadPlaceholders()));
    for (size_t start = 0; start < ids.size(); start += TMessageList::ReadBatch) {
      TMessageList::BindRead(*q, ids, start);
      q->ExecQuery();
      for (; !q->Eof(); q->Next())
        if (auto it = byID.find(q->Field(0).AsInt64()); it != byID.end())
          FParsed[it->second] = Parse(*it->second, q->Field(1).IsNull() ? QByteArray() : q->Field(1).AsBlob());
      q->Close();
    }
  }

  /// Subject and sender as TMessage::Subject and TMessage::From give them, from the stored
  /// header blob (one zlib stream; a damaged one reads as no header lines).
  static THeaderValues Parse(const TMessage& M, const QByteArray& Stored) {
    TRawByteStringList lines;
    if (!Stored.isEmpty())
      if (std::optional<QByteArray> text = ZlibInflate(Stored)) lines.SetText(*text);
    const QString charSet = M.UserCharSet().isEmpty() ? HeaderCharSet(lines) : M.UserCharSet();
    THeaderValues v;
    v.Subject = M.TQIROItem::Subject();
    if (v.Subject.isEmpty() && !lines.IsEmpty()) v.Subject = DecodedHeaderValue(lines, "Subject", charSet);
    const TEmailAddressList list = HeaderAddresses(lines, "From", charSet);
    if (!list.isEmpty()) v.From = AddressDisplayName(list.first());
    return v;
  }

  void Open(int Side) {
    if (FOpen[Side]) return;
    FRun.DB(Side).StartTransaction(1);
    FOpen[Side] = true;
  }
  void Commit(int Side) {
    if (!FOpen[Side]) return;
    FRun.DB(Side).CommitTransaction(1);
    FOpen[Side] = false;
  }

  TSyncInfoList& FFolders;
  TSyncInfoList& FAccounts;
  std::unordered_set<int64_t> FLiveFolders[3];
  bool FOpen[3] = {};
  std::vector<TRec> FExamine[3];
  TReadAhead FReadAhead[3];
  std::unordered_map<const TMessage*, THeaderValues> FParsed;
};

}  // namespace

void AutoSyncMessages(TSyncRun& Run) {
  StatusText(GetLangStr(1035));
  StatusProgressCount(22);
  TSyncInfoList& folderPairs = Run.Pairs(skMailFolders);
  TMailSides sides(Run.DB1, Run.DB2);
  AutoSyncMailFolders(Run, sides);
  AutoSyncMailRules(Run, folderPairs);
  StatusNextStep();

  TSyncInfoList& messagePairs = Run.Pairs(skMessages);
  {
    // Light: ids, times, folders and threads decide; the merge reads whole only the messages it
    // may compare or copy.
    TMessageList l1(&Run.DB1), l2(&Run.DB2);
    // Ids and times first: when the merge has nothing to do they are all the run reads.
    if (!NothingToMerge(messagePairs, l1, l2)) {
      l1.LoadLight();
      l1.SortByLevel(false);
      l2.LoadLight();
      l2.SortByLevel(false);
      StatusNextStep();
      TMessageKind kind(Run, l1, l2, messagePairs);
      for (int side : {1, 2}) {
        std::unordered_set<int64_t> live;
        TMailAccountList& accounts = sides.Accounts(side);
        for (int a = 0; a < accounts.Count(); ++a)
          for (int i = 0; i < accounts[a]->Folders().Count(); ++i) live.insert(accounts[a]->Folders()[i]->idItem());
        kind.SetLiveFolders(side, std::move(live));
      }
      kind.Take();
      // A cancel and a message without a folder partner stop the run between two copies: the
      // copies made so far are whole and stay. A database error may stop one inside a copy: the
      // open transactions are then rolled back.
      try {
        ItemMerge(Run, kind, messagePairs);
      } catch (const ESyncCancelled&) {
        kind.CommitCopies();
        throw;
      } catch (const ESyncError&) {
        kind.CommitCopies();
        throw;
      }
    }
    SyncViewParams(Run, 7, &messagePairs, &folderPairs, nullptr);
  }
  AutoSyncAttachments(Run, itMessage, messagePairs);
}
