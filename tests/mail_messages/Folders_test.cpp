// Mail folders and an account's folder upkeep on real databases.
#include <gtest/gtest.h>

#include "MailTest.h"
#include "database/Data.h"
#include "mail/config/MailAccounts.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"

namespace {

class Folders : public MailDB {
 protected:
  void SetUp() override {
    MailDB::SetUp();
    FAccounts = std::make_unique<TMailAccountList>(FDB);
    FAcc = FAccounts->AddNew();
    FAcc->SetName(QStringLiteral("acc"));
    FAcc->Store(false);
  }
  TMailFolder* Add(const QString& Name, int64_t Parent = 0) {
    TMailFolder* f = FAcc->Folders().AddNew();
    f->SetName(Name);
    f->SetidParent(Parent);
    return f;
  }
  /// The account and its folders as another connection reads them.
  TMailAccount* Reload() {
    FReloaded = std::make_unique<TMailAccountList>(Open());
    FReloaded->LoadAll();
    TMailAccount* a = FReloaded->FindAccount(FAcc->idAccount());
    a->LoadFolders();
    return a;
  }
  std::unique_ptr<TMailAccountList> FAccounts, FReloaded;
  TMailAccount* FAcc = nullptr;
};

}  // namespace

QIRO_MAIL_SUITE(Folders);

// DeleteDays carries AutoArchive in its sign, InToday carries ShowUnread in bit 1.
TEST_P(Folders, RowFlags) {
  TMailFolder* a = Add(QStringLiteral("a"));
  a->SetAutoArchive(false);
  TMailFolder* b = Add(QStringLiteral("b"));
  b->SetDeleteDays(30);
  b->SetShowUnread(false);
  b->SetInToday(true);
  FAcc->StoreFolders(false);
  EXPECT_EQ(RawRows(QStringLiteral("select DeleteDays,InToday from MailFolderView where idAccount=%1 order by DeleteDays")
                        .arg(FAcc->idAccount())),
            (QStringList{QStringLiteral("-30|3"), QStringLiteral("0|0")}));
  TMailAccount* r = Reload();
  TMailFolder* ra = r->FindFolder(a->idItem());
  TMailFolder* rb = r->FindFolder(b->idItem());
  EXPECT_TRUE(ra->AutoArchive());  // 0 reads as on
  EXPECT_TRUE(rb->AutoArchive());
  EXPECT_EQ(rb->DeleteDays(), 30);
  EXPECT_FALSE(rb->ShowUnread());
  EXPECT_TRUE(rb->InToday());
  EXPECT_FALSE(rb->Modified());
}

// A special folder shows its type's name; paths are built from the shown names.
TEST_P(Folders, NamesAndPaths) {
  TMailFolder* inbox = Add(QStringLiteral("INBOX"));
  FAcc->SetSpecialFolders(mftInbox, static_cast<int32_t>(inbox->idItem()));
  TMailFolder* mid = Add(QStringLiteral("Mid"), inbox->idItem());
  TMailFolder* leaf = Add(QStringLiteral("Leaf"), mid->idItem());
  EXPECT_EQ(inbox->Name(), GetLangSubStr(6000, 0));
  EXPECT_EQ(inbox->FolderType(), mftInbox);
  EXPECT_EQ(leaf->HighFolderType(), mftInbox);
  EXPECT_EQ(leaf->Path(), QStringLiteral("\\Inbox\\Mid\\"));
  inbox->SetModified(false);
  inbox->SetName(GetLangSubStr(6000, 0));
  EXPECT_FALSE(inbox->Modified());
  EXPECT_EQ(inbox->Subject(), QStringLiteral("INBOX"));
  TMailFolder* top = Add(QStringLiteral("top"));
  inbox->SetidParent(top->idItem());
  EXPECT_TRUE(top->HasSysSubFolder());
  EXPECT_FALSE(mid->HasSysSubFolder());
}

// A path stops at an ancestor that is not in the list: the names below it, without the leading
// "\" of a top folder; a folder whose own parent is missing has an empty path.
TEST_P(Folders, PathBelowAMissingAncestor) {
  TMailFolder* mid = Add(QStringLiteral("Mid"), 999);
  TMailFolder* leaf = Add(QStringLiteral("Leaf"), mid->idItem());
  EXPECT_EQ(mid->Path(), QString());
  EXPECT_EQ(leaf->Path(), QStringLiteral("Mid\\"));
}

// Switching off switches the subtree off; switching a subfolder on switches its ancestors on.
TEST_P(Folders, SyncTypePropagation) {
  TMailFolder* top = Add(QStringLiteral("top"));
  TMailFolder* mid = Add(QStringLiteral("mid"), top->idItem());
  TMailFolder* leaf = Add(QStringLiteral("leaf"), mid->idItem());
  top->SetSyncType(-1);
  EXPECT_EQ(mid->SyncType(), -1);
  EXPECT_EQ(leaf->SyncType(), -1);
  leaf->SetSyncType(1);
  EXPECT_EQ(mid->SyncType(), 0);
  EXPECT_EQ(top->SyncType(), 0);
  top->SetShowUnread(false);
  EXPECT_FALSE(leaf->ShowUnread());
}

// The spam folder's age limit is the account's.
TEST_P(Folders, SpamDeleteDays) {
  TMailFolder* spam = Add(QStringLiteral("Spam"));
  FAcc->SetSpecialFolders(mftSpam, static_cast<int32_t>(spam->idItem()));
  FAcc->SetSpamDeleteDays(12);
  EXPECT_EQ(spam->DeleteDays(), 12);
  spam->SetDeleteDays(5);
  EXPECT_EQ(FAcc->SpamDeleteDays(), 5);
}

// A folder inside the deleted-items tree is deleted; any other is moved there; the archive
// folder also leaves its slot and keeps its localized name.
TEST_P(Folders, DeleteFolder) {
  TMailFolder* trash = Add(QStringLiteral("Trash"));
  FAcc->SetSpecialFolders(mftDeletedItems, static_cast<int32_t>(trash->idItem()));
  TMailFolder* old = Add(QStringLiteral("old"), trash->idItem());
  TMailFolder* oldChild = Add(QStringLiteral("oldchild"), old->idItem());
  TMailFolder* work = Add(QStringLiteral("work"));
  TMailFolder* archive = Add(QString());
  FAcc->SetSpecialFolders(mftArchive, static_cast<int32_t>(archive->idItem()));
  FAcc->Store(false);
  FAcc->StoreFolders(false);
  const int64_t oldId = old->idItem(), oldChildId = oldChild->idItem();

  TMailFolderList& folders = FAcc->Folders();
  folders.DeleteFolder(oldId);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MailFolderView where idFolder in (%1,%2)").arg(oldId).arg(oldChildId)), 0);
  EXPECT_EQ(folders.FindItem(oldChildId), nullptr);
  EXPECT_NE(folders.FindItem(oldId), nullptr);  // its own entry stays for the caller

  folders.DeleteFolder(work->idItem());
  EXPECT_EQ(work->idParent(), trash->idItem());
  EXPECT_EQ(RawInt(QStringLiteral("select idParent from MailFolderView where idFolder=%1").arg(work->idItem())),
            trash->idItem());

  folders.DeleteFolder(archive->idItem());
  EXPECT_EQ(FAcc->SpecialFolders(mftArchive), 0);
  EXPECT_EQ(archive->Name(), GetLangSubStr(6000, mftArchive));
  EXPECT_EQ(RawInt(QStringLiteral("select ArchiveFolder from MailAccountView where idAccount=%1").arg(FAcc->idAccount())), 0);
  TMailAccount* r = Reload();
  EXPECT_EQ(r->FindFolder(archive->idItem())->Subject(), GetLangSubStr(6000, mftArchive));
  EXPECT_EQ(r->FindFolder(archive->idItem())->idParent(), trash->idItem());
}

// The deleted-items folder, and a folder that holds it, cannot move below it: they stay where
// they are, in memory and in the database, and the tree keeps no loop.
TEST_P(Folders, DeleteFolderHoldingTheDeletedItems) {
  TMailFolder* gmail = Add(QStringLiteral("[Gmail]"));
  TMailFolder* trash = Add(QStringLiteral("Trash"), gmail->idItem());
  FAcc->SetSpecialFolders(mftDeletedItems, static_cast<int32_t>(trash->idItem()));
  FAcc->Store(false);
  FAcc->StoreFolders(false);
  for (TMailFolder* f : {gmail, trash}) {
    FAcc->Folders().DeleteFolder(f->idItem());
    EXPECT_FALSE(f->Modified());
  }
  EXPECT_EQ(gmail->idParent(), 0);
  EXPECT_EQ(trash->idParent(), gmail->idItem());
  EXPECT_EQ(RawRows(QStringLiteral("select idFolder,idParent from MailFolderView where idAccount=%1 order by idParent")
                        .arg(FAcc->idAccount())),
            (QStringList{QStringLiteral("%1|0").arg(gmail->idItem()),
                         QStringLiteral("%1|%2").arg(trash->idItem()).arg(gmail->idItem())}));
}

// Server folders: attributes name the inbox whatever it is called; a deep path makes its missing
// ancestors; a usual name makes a special folder; Office 365 switches off folders below
// "Calendar".
TEST_P(Folders, FindFolderForServerPaths) {
  FAcc->CreateDefaultFolders();
  TMailFolder* inbox = FAcc->FindFolder(FAcc->SpecialFolders(mftInbox));
  ASSERT_NE(inbox, nullptr);
  EXPECT_TRUE(inbox->InToday());
  EXPECT_EQ(FAcc->FindFolder(QStringLiteral("Posteingang"), u'/', false, QStringLiteral("\\HasNoChildren \\Inbox"), nullptr),
            inbox);
  EXPECT_EQ(inbox->Subject(), QStringLiteral("Posteingang"));

  TMailFolder* deep = FAcc->FindFolder(QStringLiteral("A/B/C"), u'/', true, QString(), nullptr);
  ASSERT_NE(deep, nullptr);
  TMailFolder* b = FAcc->FindFolder(QStringLiteral("A/B"), u'/', false, QString(), nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(deep->idParent(), b->idItem());
  EXPECT_EQ(deep->Path(), QStringLiteral("\\A\\B\\"));
  EXPECT_EQ(FAcc->FindFolder(QStringLiteral("X/C"), u'/', false, QString(), nullptr), nullptr);

  TMailAccount* other = FAccounts->AddNew();
  other->Store(false);
  TMailFolder* trash = other->FindFolder(QStringLiteral("Papierkorb"), u'/', true, QString(), nullptr);
  EXPECT_EQ(other->SpecialFolders(mftDeletedItems), trash->idItem());
  TMailFolder* junk = other->FindFolder(QStringLiteral("Junk"), u'/', true, QStringLiteral("\\Junk"), nullptr);
  EXPECT_EQ(other->SpecialFolders(mftSpam), junk->idItem());
  EXPECT_FALSE(junk->AutoArchive());

  other->SetInServer(QStringLiteral("outlook.office365.com"));
  TMailFolder* outbox = other->FindFolder(QStringLiteral("Outbox"), u'/', true, QString(), nullptr);
  EXPECT_EQ(outbox->SyncType(), 3);
  other->FindFolder(QStringLiteral("Calendar"), u'/', true, QString(), nullptr);
  TMailFolder* birthdays = other->FindFolder(QStringLiteral("Calendar/Birthdays"), u'/', true, QString(), nullptr);
  EXPECT_EQ(birthdays->SyncType(), -1);
  EXPECT_FALSE(IsSystemFolderAttrubutes(QStringLiteral("\\Templates"), mftTemplates));
  EXPECT_TRUE(IsSystemFolderName(QStringLiteral("Gesendete Objekte"), mftSentItems));
}

// The templates folder goes right after the drafts folder; the folders after it move down.
TEST_P(Folders, TemplatesFolderAfterDrafts) {
  for (int i = 0; i < 7; ++i) Add(QStringLiteral("f%1").arg(i))->SetIndex(i);
  TMailFolder* drafts = FAcc->Folders()[4];
  FAcc->SetSpecialFolders(mftDrafts, static_cast<int32_t>(drafts->idItem()));
  FAcc->CreateTemplatesFolder();
  TMailFolder* templates = FAcc->FindFolder(FAcc->SpecialFolders(mftTemplates));
  ASSERT_NE(templates, nullptr);
  EXPECT_EQ(templates->Index(), 5);
  EXPECT_EQ(templates->SyncType(), 3);
  EXPECT_EQ(FAcc->Folders()[5]->Index(), 6);
  EXPECT_EQ(FAcc->Folders()[6]->Index(), 7);
  EXPECT_EQ(FAcc->Folders()[3]->Index(), 3);
  EXPECT_EQ(Reload()->SpecialFolders(mftTemplates), templates->idItem());

  FAcc->CreateSpamFolder();
  TMailFolder* spam = FAcc->FindFolder(FAcc->SpecialFolders(mftSpam));
  ASSERT_NE(spam, nullptr);
  EXPECT_EQ(spam->SyncType(), 2);
  EXPECT_FALSE(spam->AutoArchive());
  EXPECT_EQ(spam->Name(), GetLangSubStr(6000, mftSpam));
  EXPECT_FALSE(spam->Modified());
}

// Sorting: by level, special folders first in type order, then by name.
TEST_P(Folders, SortFolders) {
  TMailFolder* zeta = Add(QStringLiteral("zeta"));
  Add(QStringLiteral("child"), zeta->idItem());
  Add(QStringLiteral("Alpha"));
  FAcc->CreateDefaultFolders();
  FAcc->StoreFolders(false);
  FAcc->SortFolders();
  QStringList names;
  for (int i = 0; i < FAcc->Folders().Count(); ++i) {
    names << FAcc->Folders()[i]->Name();
    EXPECT_EQ(FAcc->Folders()[i]->Index(), i);
  }
  EXPECT_EQ(names, (QStringList{QStringLiteral("Inbox"), QStringLiteral("Outbox"), QStringLiteral("Sent Items"),
                                QStringLiteral("Deleted Items"), QStringLiteral("Drafts"), QStringLiteral("Alpha"),
                                QStringLiteral("zeta"), QStringLiteral("child")}));
}

// Counts of one folder or of all folders; unread only where the folder shows it.
TEST_P(Folders, UnreadCounts) {
  TMailFolder* a = Add(QStringLiteral("a"));
  TMailFolder* b = Add(QStringLiteral("b"));
  b->SetShowUnread(false);
  TMailFolder* c = Add(QStringLiteral("c"));
  FAcc->StoreFolders(false);
  TMessageList list(FDB);
  for (auto [folder, unread] : {std::pair{a, true}, {a, false}, {b, true}}) {
    TMessage* m = list.AddNew();
    m->SetidFolder(static_cast<int32_t>(folder->idItem()));
    m->SetidAccount(FAcc->idAccount());
    m->SetSourceText("Subject: s\r\n");
    m->SetUnread(unread);
    m->Store(false, true, true);
  }
  c->TotalCount = 9;
  FAcc->UpdateUnreadCount(0);
  EXPECT_EQ(a->TotalCount, 2);
  EXPECT_EQ(a->UnreadCount, 1);
  EXPECT_EQ(b->TotalCount, 1);
  EXPECT_EQ(b->UnreadCount, 0);
  EXPECT_EQ(c->TotalCount, 0);
  b->SetShowUnread(true);
  FAcc->UpdateUnreadCount(b->idItem());
  EXPECT_EQ(b->UnreadCount, 1);
}
