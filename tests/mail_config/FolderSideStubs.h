#pragma once
// Stand-ins for the folder and message models on the calls the account side makes into them
// (MailAccounts.h). They keep folders in memory, store them as plain rows of MailFolderView and
// answer sender texts from a table the test fills. Remove this file and FolderSideStubs.cpp once
// the folder model defines these calls.
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "mail/config/MailAccounts.h"

class TMailFolder {
 public:
  int64_t idFolder = 0;
  QString Name;
  int32_t TotalCount = 0;
  int32_t UnreadCount = 0;
};

class TMailFolderList {
 public:
  explicit TMailFolderList(TMailAccount* Account) : FAccount(Account) {}
  TMailAccount* Account() const { return FAccount; }
  std::vector<std::unique_ptr<TMailFolder>> Items;
  TMailFolder* AddNew();

 private:
  TMailAccount* FAccount;
};

/// Sender texts of the messages of each folder, for AnyFolderMessageFrom.
extern QMap<int32_t, QStringList> StubFolderSenders;
