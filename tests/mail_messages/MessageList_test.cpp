// Message lists on real databases: the loaders, the follow-up state, conversations, deleting,
// sorting and the thread caches, and the yield to the window loop during long loads.
#include <gtest/gtest.h>

#include "MailTest.h"
#include "database/Data.h"
#include "mail/messages/MessageList.h"
#include "foundation/StatusFrm.h"
#include "platform/ui/ScriptedFrontend.h"

namespace {

class MessageLists : public MailDB {
 protected:
  /// A stored message of a folder, created at the given day of 2024.
  TMessage* Stored(TMessageList& List, int32_t Folder, int Day, int64_t Parent = 0) {
    TMessage* m = List.AddNew();
    m->SetidFolder(Folder);
    m->SetidAccount(Account);
    m->SetSourceText(QStringLiteral("Subject: m%1\r\n\r\nbody\r\n").arg(Day).toUtf8());
    m->SetCreated(Ms(2024, 1, Day, 12, 0, 0));
    m->SetidParent(Parent);
    m->Store(false, true, true);
    return m;
  }
  static QStringList Subjects(const TMessageList& List) {
    QStringList out;
    for (int i = 0; i < List.Count(); ++i) out << List[i]->Subject();
    return out;
  }
};

}  // namespace

QIRO_MAIL_SUITE(MessageLists);

// Loading by ids appends the found messages in the order of the ids and keeps what the list
// held; a message without open follow-up to-do has -2.
TEST_P(MessageLists, LoadByIDsAppends) {
  TMessageList list(FDB);
  TMessage* a = Stored(list, Inbox, 1);
  TMessage* b = Stored(list, Inbox, 2);
  TMessageList loaded(Open());
  loaded.AddNew();
  loaded.Load(QStringLiteral("%1,12345,%2").arg(b->idItem()).arg(a->idItem()));
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded[1]->idItem(), b->idItem());
  EXPECT_EQ(loaded[2]->idItem(), a->idItem());
  EXPECT_EQ(loaded[1]->FollowUp(), -2);
  loaded.Load(QString());
  EXPECT_EQ(loaded.Count(), 3);
}

// The follow-up to-do of a message gives its completion, through the loaders and UpdateFollowUp.
TEST_P(MessageLists, FollowUpOfOpenToDos) {
  TMessageList list(FDB);
  TMessage* a = Stored(list, Inbox, 1);
  Stored(list, Inbox, 2);
  Exec(QStringLiteral("insert into ToDoListEditView (idToDoList,idAccount,ReadAccess,WriteAccess,LastChanged,Name) "
                      "values(%1,0,-1,-1,current_timestamp,'L')")
           .arg((13 << 24) | 1));
  Exec(QStringLiteral("insert into ToDoEditView (idToDo,idParent,idList,ReadAccess,WriteAccess,Status,Created,"
                      "LastChanged,Title,Completion,FollowUpID) values(%1,0,%2,-1,-1,0,current_timestamp,"
                      "current_timestamp,'T',40,%3)")
           .arg(int64_t(4) << 56 | 99)
           .arg((13 << 24) | 1)
           .arg(a->idItem()));
  TMessageList loaded(Open());
  loaded.LoadFromFolder(Inbox, false);
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.FindItem(a->idItem())->FollowUp(), 40);
  TMessageList all(Open());
  all.LoadAll();
  EXPECT_EQ(all.FindItem(a->idItem())->FollowUp(), -2);  // no completion column
  all.UpdateFollowUp();
  EXPECT_EQ(all.FindItem(a->idItem())->FollowUp(), 40);
  EXPECT_EQ(all[all[0] == all.FindItem(a->idItem()) ? 1 : 0]->FollowUp(), -2);
}

// A folder's conversation: StoreConversations replaces its rows by the messages that lie
// elsewhere, and LoadFromFolder with threads shows them with the folder's own.
TEST_P(MessageLists, Conversations) {
  TMessageList list(FDB);
  TMessage* own = Stored(list, Inbox, 1);
  TMessage* elsewhere = Stored(list, Other, 2);
  Exec(QStringLiteral("insert into IndexView(idItem,idParent) values(12345,%1)").arg(Inbox));
  list.StoreConversations(Inbox);
  EXPECT_EQ(RawRows(QStringLiteral("select idItem from IndexView where idParent=%1").arg(Inbox)),
            QStringList{QString::number(elsewhere->idItem())});
  TMessageList threads(Open());
  threads.LoadFromFolder(Inbox, true);
  EXPECT_EQ(threads.Count(), 2);
  TMessageList plain(Open());
  plain.LoadFromFolder(Inbox, false);
  ASSERT_EQ(plain.Count(), 1);
  EXPECT_EQ(plain[0]->idItem(), own->idItem());
  TMessageList account(Open());
  account.LoadFromAccount(Account, false);
  EXPECT_EQ(account.Count(), 2);
  TMessageList inboxes(Open());
  inboxes.LoadFromAccount(2, false);
  EXPECT_EQ(inboxes.Count(), 1);
}

// Deleting by id touches the database only for a message of the list.
TEST_P(MessageLists, DeleteMessage) {
  TMessageList list(FDB);
  TMessage* a = Stored(list, Inbox, 1);
  TMessageList other(Open());
  other.DeleteMessage(a->idItem());  // not in that list
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MessageView")), 1);
  list.DeleteMessage(a->idItem());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MessageView")), 0);
}

// Storing the list: the progress text, one transaction for all, nothing for an empty list.
TEST_P(MessageLists, StoreWithProgress) {
  TScriptedFrontend ui;
  TFrontendScope scope(ui);
  ShowStatus(QStringLiteral("sync"), 2, false);
  TMessageList empty(FDB);
  empty.Store(true);
  ASSERT_NE(GetStatus(CurrentThreadID()), nullptr);
  EXPECT_EQ(GetStatus(CurrentThreadID())->Text, GetLangStr(1004));
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MessageView")), 0);
  TMessageList list(FDB);
  for (int i = 1; i <= 3; ++i) {
    TMessage* m = list.AddNew();
    m->SetidFolder(Inbox);
    m->SetidAccount(Account);
    m->SetSourceText(QStringLiteral("Subject: s%1\r\n").arg(i).toUtf8());
  }
  list.Store(true);
  HideStatus();
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from MessageView")), 3);
}

// Shallower first, at one level newest first: a reply follows its parent. Shown newest first,
// a thread answers its newest reply as parent.
TEST_P(MessageLists, SortAndThreads) {
  TMessageList list(FDB);
  TMessage* root = Stored(list, Inbox, 1);
  TMessage* r1 = Stored(list, Inbox, 2, root->idItem());
  TMessage* r2 = Stored(list, Inbox, 3, root->idItem());
  TMessage* r11 = Stored(list, Inbox, 4, r1->idItem());
  Stored(list, Inbox, 5);
  // A message never hangs below a later one.
  root->SetidParent(r2->idItem());
  EXPECT_EQ(root->idParent(), 0);

  TMessageList loaded(Open());
  loaded.LoadAll();
  loaded.SortByLevel(false);
  EXPECT_EQ(Subjects(loaded), (QStringList{QStringLiteral("m5"), QStringLiteral("m1"), QStringLiteral("m3"),
                                           QStringLiteral("m2"), QStringLiteral("m4")}));
  loaded.UpdateLastChilds();
  // Only replies below the first level count for the root's newest message.
  EXPECT_EQ(loaded.FindItem(root->idItem())->LastChild(), loaded.FindItem(r11->idItem()));

  loaded.SetReverseThreads(true);
  TMessage* lroot = loaded.FindItem(root->idItem());
  EXPECT_EQ(lroot->FirstChild(), loaded.FindItem(r2->idItem()));
  EXPECT_EQ(lroot->idParent(), r2->idItem());
  // r1 has a child of its own; r2 (no child) hangs below the root's newest child: itself.
  EXPECT_EQ(loaded.FindItem(r1->idItem())->FirstChild(), loaded.FindItem(r11->idItem()));
  loaded.SetReverseThreads(false);
  EXPECT_EQ(lroot->idParent(), 0);
  // Removing a cached child rebuilds the caches instead of handing out a freed message.
  loaded.Delete(loaded.IndexOf(loaded.FindItem(r11->idItem())));
  EXPECT_EQ(lroot->LastChild(), nullptr);
  loaded.DeleteItem(r2->idItem(), false, false);
  loaded.SetReverseThreads(true);
  EXPECT_EQ(lroot->FirstChild(), loaded.FindItem(r1->idItem()));
}

// A long load on the main thread yields to the window loop every 10000 rows.
TEST_P(MessageLists, LongLoadYields) {
  if (GetParam()) GTEST_SKIP() << "the yield does not depend on the cipher";
  // 25000 rows in one statement: the numbers 0 to 24999 from five tables of digits.
  QStringList digits;
  for (int d = 0; d < 10; ++d) digits << QStringLiteral("select %1 x from rdb$database").arg(d);
  const QString digit = u'(' + digits.join(QStringLiteral(" union all ")) + u')';
  const QString n = QStringLiteral("(a.x+10*b.x+100*c.x+1000*d.x+10000*e.x)");
  Exec(QStringLiteral("insert into MessageView (idMessage,idParent,idFolder,idAccount,Subject,Status,Unread) "
                      "select 504403158265495552+%1,0,%2,%3,'x',0,1 from %4 a,%4 b,%4 c,%4 d,%4 e where %1<25000")
           .arg(n)
           .arg(Inbox)
           .arg(Account)
           .arg(digit));
  TScriptedFrontend ui;
  TFrontendScope scope(ui);
  TMessageList list(FDB);
  list.LoadAll();
  EXPECT_EQ(list.Count(), 25000);
  EXPECT_EQ(ui.ProcessMessagesCount(), 2);
}
