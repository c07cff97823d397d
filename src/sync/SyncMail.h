#pragma once
// The parts of the mail family that its files share (SyncMail.cpp, SyncMailConfig.cpp,
// SyncMailRules.cpp). The run enters through AutoSyncMessages (SyncKinds.h).
#include <memory>

#include "mail/config/MailAccounts.h"
#include "sync/SyncKinds.h"

class TSyncRun;
class TSyncInfoList;

/// The mail accounts of both databases, loaded once for the configuration, folder and message
/// steps.
struct TMailSides {
  TMailAccountList Accounts1, Accounts2;
  TMailSides(TDB& DB1, TDB& DB2) : Accounts1(&DB1), Accounts2(&DB2) {}
  TMailAccountList& Accounts(int Side) { return Side == 1 ? Accounts1 : Accounts2; }
};

/// Identities (25), SMTP servers (26) and mail accounts (12), the identities' accounts,
/// retrieved-message records and identity attachments; the account lists are loaded here.
void AutoSyncMailAccounts(TSyncRun& Run, TMailSides& Sides);
/// Mail rules (15), their target folders through the folder pairs.
void AutoSyncMailRules(TSyncRun& Run, TSyncInfoList& FolderPairs);

/// A record kind over two lists of one class that hand out their records by index (L[i]).
template <class L, class T>
class TListKind : public TRecordKind<T> {
 public:
  TListKind(L& L1, L& L2) {
    FList[1] = &L1;
    FList[2] = &L2;
    for (int side : {1, 2}) {
      L& l = *FList[side];
      for (int i = 0; i < l.Count(); ++i) this->FRecs[side].push_back(l[i]);
    }
  }
  L& List(int Side) const { return *FList[Side]; }

 protected:
  L* FList[3] = {};
};
