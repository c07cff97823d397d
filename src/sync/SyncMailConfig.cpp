// The mail configuration records: identities, SMTP servers and mail accounts (record shape),
// then the identities' accounts, the records of retrieved messages and identity attachments.
#include <unordered_map>
#include <vector>

#include "mail/config/MailIdentities.h"
#include "mail/config/RetrievedMessages.h"
#include "platform/Errors.h"
#include "sync/SyncItems.h"
#include "sync/SyncMail.h"

namespace {

void RecordMerge(TSyncRun& Run, TMergeKind& Kind, TSyncInfoList& Pairs) {
  MergeKind(Kind, Pairs, Run.Direction, Run.AllowDelete, TMergeOptions{TMergeShape::Record, false, false});
}

[[noreturn]] void IdentityError() { throw ESyncError(QStringLiteral("Identity sync error.")); }

// --- identities ------------------------------------------------------------------------------

class TIdentityKind : public TListKind<TMailIdentityList, TMailIdentity> {
 public:
  using TListKind::TListKind;
  int64_t RecordID(int, TRec r) const override { return R(r)->idIdentity(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  QString MatchKey(int, TRec r) const override { return R(r)->UserName() + QChar(1) + R(r)->Email(); }
  bool IsEqual(TRec a, TRec b) const override {
    return R(a)->UserName() == R(b)->UserName() && R(a)->Email() == R(b)->Email();
  }
  void Copy(int, TRec s, TRec t) override {
    const TMailIdentity* src = R(s);
    TMailIdentity* dst = R(t);
    // The account is set once the accounts are paired.
    dst->SetidAccount(0);
    dst->SetUserName(src->UserName());
    dst->SetOrganization(src->Organization());
    dst->SetEmail(src->Email());
    dst->SetReply(src->Reply());
    dst->SetSignature(src->Signature());
    dst->SetSignatureHTML(src->SignatureHTML());
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteIdentity(R(r)->idIdentity()); }
};

// --- SMTP servers ----------------------------------------------------------------------------

class TSMTPServerKind : public TListKind<TMailSMTPServerList, TMailSMTPServer> {
 public:
  TSMTPServerKind(TMailSMTPServerList& L1, TMailSMTPServerList& L2, TSyncInfoList& Pairs)
      : TListKind(L1, L2), FPairs(Pairs) {}
  int64_t RecordID(int, TRec r) const override { return R(r)->idServer(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  // The login as its getter gives it: two OAuth logins on one server are one server.
  QString MatchKey(int, TRec r) const override { return R(r)->Server() + QChar(1) + R(r)->Login(); }
  bool IsEqual(TRec a, TRec b) const override { return R(a)->Server() == R(b)->Server() && R(a)->Login() == R(b)->Login(); }
  void Copy(int, TRec s, TRec t) override {
    const TMailSMTPServer* src = R(s);
    TMailSMTPServer* dst = R(t);
    dst->SetServer(src->Server());
    dst->SetPort(src->Port());
    dst->SetSSL(src->SSL());
    dst->SetLogin(src->StoredLogin());
    dst->SetPass(src->Pass());
    dst->SetLastChanged(src->LastChanged());
  }
  TRec AddNew(int Side, TRec) override { return List(Side).AddNew(); }
  void DeleteRecord(int Side, TRec r) override { List(Side).DeleteServer(R(r)->idServer()); }
  void Finish(const QString&, const QString&) override {
    List(1).Store(false);
    List(2).Store(false);
    FPairs.Store(true, false);
  }

 private:
  TSyncInfoList& FPairs;
};

// --- mail accounts ---------------------------------------------------------------------------

class TMailAccountKind : public TRecordKind<TMailAccount> {
 public:
  TMailAccountKind(TMailSides& Sides, TSyncInfoList& Pairs, TSyncInfoList& Identities, TSyncInfoList& Servers)
      : FSides(Sides), FPairs(Pairs), FIdentities(Identities), FServers(Servers) {
    for (int side : {1, 2}) {
      TMailAccountList& l = Sides.Accounts(side);
      for (int i = 0; i < l.Count(); ++i) FRecs[side].push_back(l[i]);
    }
  }
  int64_t RecordID(int, TRec r) const override { return R(r)->idAccount(); }
  TDateTime LastChanged(int, TRec r) const override { return R(r)->LastChanged(); }
  // The global-folders accounts (id 1) of the two databases are each other's partners.
  QString MatchKey(int, TRec r) const override { return R(r)->idAccount() == 1 ? QStringLiteral("\1") : R(r)->Name(); }
  bool IsEqual(TRec a, TRec b) const override {
    const bool global1 = R(a)->idAccount() == 1, global2 = R(b)->idAccount() == 1;
    if (global1 || global2) return global1 && global2;
    return R(a)->Name() == R(b)->Name();
  }
  void Copy(int S, TRec s, TRec t) override {
    TMailAccount* src = R(s);
    TMailAccount* dst = R(t);
    dst->SetName(src->Name());
    dst->SetidIdentity(static_cast<int32_t>(Partner(FIdentities, S, src->idIdentity())));
    dst->SetInProtocol(src->InProtocol());
    dst->SetInServer(src->InServer());
    dst->SetInPort(src->InPort());
    dst->SetInSSL(src->InSSL());
    dst->SetInLogin(src->InLogin());
    dst->SetInPass(src->InPass());
    dst->SetidOutServer(static_cast<int32_t>(Partner(FServers, S, src->idOutServer())));
    dst->SetTimeout(src->Timeout());
    dst->SetCheckStartup(src->CheckStartup());
    dst->SetCheckEvery(src->CheckEvery());
    dst->SetLeaveMsg(src->LeaveMsg());
    dst->SetUseGlobalFolders(src->UseGlobalFolders());
    dst->SetInReceivingAll(src->InReceivingAll());
    dst->SetExpanded(src->Expanded());
    if (dst->UseGlobalFolders()) dst->CreateDefaultFolders();
    dst->SetEmptyTrashOnExit(src->EmptyTrashOnExit());
    dst->SetSpamFilter(src->SpamFilter());
    dst->SetSpamDeleteDays(src->SpamDeleteDays());
    dst->SetLastChanged(src->LastChanged());
  }
  TRec AddNew(int Side, TRec Source) override {
    TMailAccountList& l = FSides.Accounts(Side);
    // A database has one global-folders account; the other's is copied into it.
    return R(Source)->idAccount() == 1 ? l.GlobalFolders() : l.AddNew();
  }
  void DeleteRecord(int Side, TRec r) override { FSides.Accounts(Side).DeleteAccount(R(r)->idAccount()); }
  void Finish(const QString&, const QString&) override {
    FSides.Accounts1.Store();
    FSides.Accounts2.Store();
    FPairs.Store(true, false);
  }

 private:
  TMailSides& FSides;
  TSyncInfoList& FPairs;
  TSyncInfoList& FIdentities;
  TSyncInfoList& FServers;
};

/// Each account by its identity.
std::unordered_map<int32_t, int32_t> AccountsByIdentity(TMailAccountList& Accounts) {
  std::unordered_map<int32_t, int32_t> out;
  for (int i = 0; i < Accounts.Count(); ++i) out.emplace(Accounts[i]->idIdentity(), Accounts[i]->idAccount());
  return out;
}

/// Sets an identity's account, the partner of its partner's account: a translation, not a
/// change of the identity, which keeps its time (a later one would make the next run copy it).
void JoinAccount(TMailIdentity& Identity, int32_t idAccount) {
  const TDateTime changed = Identity.LastChanged();
  Identity.SetidAccount(idAccount);
  Identity.SetLastChanged(changed);
}

/// The account of one side's identity from the account of its partner: a copied identity has
/// account 0 until here.
void JoinIdentityAccounts(TSyncRun& Run, TMailAccountList& Accounts1, TMailAccountList& Accounts2, TMailIdentityList& L1,
                          TMailIdentityList& L2, TSyncInfoList& Identities) {
  TSyncInfoList& accounts = Run.Pairs(skMailAccounts);
  const std::unordered_map<int32_t, int32_t> byIdentity1 = AccountsByIdentity(Accounts1);
  const std::unordered_map<int32_t, int32_t> byIdentity2 = AccountsByIdentity(Accounts2);
  const auto accountOf = [](const std::unordered_map<int32_t, int32_t>& By, int32_t idIdentity) {
    const auto it = By.find(idIdentity);
    return it == By.end() ? 0 : it->second;
  };
  for (int i = 0; i < L1.Count(); ++i) {
    TMailIdentity* i1 = L1[i];
    TMailIdentity* i2 = L2.FindIdentity(static_cast<int32_t>(Partner(Identities, 1, i1->idIdentity())));
    if (!i2) {
      // An identity the second database lacks stays unpaired when this run may not copy it there
      // (a run into the first database without deletions): nothing to join.
      if (!Run.MayChange(2)) continue;
      IdentityError();
    }
    if (i1->idAccount() == 0 && i2->idAccount() == 0) {
      // Both without an account (a copy written before its account was joined, then paired
      // by the equality test and copied back): each takes the account that names it.
      if (Run.MayChange(1)) JoinAccount(*i1, accountOf(byIdentity1, i1->idIdentity()));
      if (Run.MayChange(2)) JoinAccount(*i2, accountOf(byIdentity2, i2->idIdentity()));
    } else if (i1->idAccount() == 0 && i2->idAccount() != 0) {
      const int64_t a = Partner(accounts, 2, i2->idAccount());
      if (a == 0) IdentityError();
      JoinAccount(*i1, static_cast<int32_t>(a));
    } else if (i2->idAccount() == 0 && i1->idAccount() != 0) {
      const int64_t a = Partner(accounts, 1, i1->idAccount());
      if (a == 0) IdentityError();
      JoinAccount(*i2, static_cast<int32_t>(a));
    }
  }
}

/// Deletes records of retrieved messages of an account by their id texts, in one transaction.
void DeleteRetrieved(TDB& DB, int32_t idAccount, const std::vector<QString>& IDs) {
  if (IDs.empty()) return;
  DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idMessage=:P0 and idAccount=:P1"));
  for (const QString& id : IDs) {
    MailRecord::BindAnsi(q->Params(0), id);
    q->Params(1).SetInteger(idAccount);
    q->ExecQuery();
  }
  DB.CommitTransaction(1);
}

/// What one account lacks of its partner's records is written to it, or, in a one-way run with
/// deletions, the target's own extra records go.
void SyncRetrievedMessageInfo(TSyncRun& Run, TMailAccountList& Accounts1) {
  TSyncInfoList& pairs = Run.Pairs(skMailAccounts);
  TRetrievedMessageInfoList r1, r2;
  for (int i = 0; i < Accounts1.Count(); ++i) {
    const int32_t a1 = Accounts1[i]->idAccount();
    const auto a2 = static_cast<int32_t>(Partner(pairs, 1, a1));
    if (a2 == 0) continue;
    LoadRetrievedMessageInfo(Run.DB1, a1, r1);
    LoadRetrievedMessageInfo(Run.DB2, a2, r2);
    std::vector<TRetrievedMessageInfo> add[3];
    std::vector<QString> del[3];
    for (const TRetrievedMessageInfo& r : r1.Items()) {
      if (r2.IndexOfID(r.ID) >= 0) continue;
      if (Run.Direction == sdToFirst && Run.AllowDelete)
        del[1].push_back(r.ID);
      else if (Run.MayChange(2))
        add[2].push_back(r);
    }
    for (const TRetrievedMessageInfo& r : r2.Items()) {
      if (r1.IndexOfID(r.ID) >= 0) continue;
      if (Run.Direction == sdToSecond && Run.AllowDelete)
        del[2].push_back(r.ID);
      else if (Run.MayChange(1))
        add[1].push_back(r);
    }
    StoreRetrievedMessageInfos(Run.DB1, a1, add[1], false);
    StoreRetrievedMessageInfos(Run.DB2, a2, add[2], false);
    DeleteRetrieved(Run.DB1, a1, del[1]);
    DeleteRetrieved(Run.DB2, a2, del[2]);
  }
}

}  // namespace

void AutoSyncMailAccounts(TSyncRun& Run, TMailSides& Sides) {
  auto identityPairs = GetSyncInfo(skMailIdentities, Run.DB1, Run.DB2, Run.SyncType);
  auto serverPairs = GetSyncInfo(skSMTPServers, Run.DB1, Run.DB2, Run.SyncType);
  TMailIdentityList identities1(&Run.DB1, 0), identities2(&Run.DB2, 0);
  identities1.LoadAll();
  identities2.LoadAll();
  {
    TIdentityKind kind(identities1, identities2);
    RecordMerge(Run, kind, *identityPairs);
  }
  // Written now, copies still without their accounts, so that no account copied below points
  // at an identity that a failure before the end of this step would leave unwritten; their
  // accounts are joined and written after the accounts.
  identities1.Store(false);
  identities2.Store(false);
  identityPairs->Store(false, false);
  {
    TMailSMTPServerList servers1(&Run.DB1), servers2(&Run.DB2);
    servers1.LoadAll();
    servers2.LoadAll();
    TSMTPServerKind kind(servers1, servers2, *serverPairs);
    RecordMerge(Run, kind, *serverPairs);
  }

  TSyncInfoList& accountPairs = Run.Pairs(skMailAccounts);
  Sides.Accounts1.LoadAll();
  Sides.Accounts2.LoadAll();
  {
    TMailAccountKind kind(Sides, accountPairs, *identityPairs, *serverPairs);
    RecordMerge(Run, kind, accountPairs);
  }

  JoinIdentityAccounts(Run, Sides.Accounts1, Sides.Accounts2, identities1, identities2, *identityPairs);
  identities1.Store(false);
  identities2.Store(false);
  identityPairs->Store(true, false);

  SyncRetrievedMessageInfo(Run, Sides.Accounts1);
  AutoSyncAttachments(Run, itMailIdentity, *identityPairs);
}
