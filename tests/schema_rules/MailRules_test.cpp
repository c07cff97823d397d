// Rules the database keeps for mail accounts, folders, messages and rules.
#include "SchemaRulesFixture.h"

namespace {

// The users write through the views, and the results are read by the administrator from the tables
// themselves, so a row that a view hides from its user still counts as left behind.
class MailRules : public TSchemaRulesTest {
 protected:
  void SetUp() override {
    TSchemaRulesTest::SetUp();
    // ALICE and BOB have separate bits, 2 and 4, and neither has full access.
    AddUser("ALICE", 2, 2, 2, "0");
    AddUser("BOB", 4, 4, 4, "0");
  }
  // An account with a folder and a message, created by the given user.
  static void AccountWithMessage(TDB& db, int account, int folder, int64_t message) {
    // Account, folder, message is the order the database demands, since each row is checked
    // against the one before it. Ids of accounts may repeat between users: a test below gives
    // account 200 to two of them.
    Exec(db, QStringLiteral("insert into MailAccountView (idAccount, Name, UseGlobalFolders) values (%1, 'acc', 0)")
                 .arg(account));
    // The folder starts at the root with SyncType 0. A value below 0 would make it a folder that
    // keeps no messages.
    Exec(db, QStringLiteral("insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) "
                            "values (%1, 0, %2, 'Inbox', 0)")
                 .arg(folder)
                 .arg(account));
    Exec(db, QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) "
                            "values (%1, 0, %2, %3, 's')")
                 .arg(message)
                 .arg(folder)
                 .arg(account));
  }
};

// A message cannot be put into a folder of another user, nor a folder into his account.
TEST_F(MailRules, MessageIntoAnotherUsersFolderIsRefused) {
  AccountWithMessage(As("ALICE"), 200, 300, 900);
  // The insert named no user, so this shows that the database itself entered the creator. The
  // refusals below mean something only if the folder is ALICE's.
  EXPECT_EQ(Value(Admin(), "select idUser from MailFolders where idFolder=300"), UserId("ALICE"));
  const QString err = ErrorOf([&] {
    // Folder 300 and account 200 both exist, yet BOB is told that the folder does not: the lookup
    // covers his own folders only, and the answer is that for an unknown id.
    Exec(As("BOB"), "insert into MessageView (idMessage, idParent, idFolder, idAccount) values (901, 0, 300, 200)");
  });
  EXPECT_TRUE(err.contains("MailFolder not exists")) << err.toStdString();
  EXPECT_TRUE(ErrorOf([&] {
                Exec(As("BOB"), "insert into MailFolderView (idFolder, idParent, idAccount, Name) values (301, 0, 200, 'x')");
              }).contains("MailAccount not exists"));
}

// A folder whose sync type drops below 0 passes -1 to its children and loses its messages
// and its pair rows; a folder created or moved under such a folder takes -1 as well.
TEST_F(MailRules, FolderSyncTypeMinusOneSpreadsAndDeletesMessages) {
  TDB& a = As("ALICE");
  AccountWithMessage(a, 200, 300, 900);
  // The subfolder starts with 2 and not with -1 or 0, so the -1 expected later can only come from
  // its parent.
  Exec(a, "insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) values (301, 300, 200, 'sub', 2)");
  Exec(a, "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (902, 0, 301, 200, 's')");
  // Folder 302 lies beside 300, not under it, and must keep its 0 until it is moved.
  Exec(a, "insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) values (302, 0, 200, 'other', 0)");
  // For this pair row idDatabase holds the folder's id, 300, by which the check below finds it.
  Exec(a, "insert into SyncInfoView (SyncType, idDevice, idDatabase, idRecord, idLocalRecord) values (7, 1, 300, 1, 1)");

  Exec(a, "update MailFolderView set SyncType=-1 where idFolder=300");
  // Folder 300 goes from 0 to -1, 301 from 2 to -1, and 302 stays 0. The order by is needed
  // because the lists are compared position by position.
  EXPECT_EQ(Column(Admin(), "select SyncType from MailFolders where idFolder in (300, 301, 302) order by idFolder"),
            QStringList({"-1", "-1", "0"}));
  EXPECT_EQ(Value(Admin(), "select count(*) from Messages where idFolder in (300, 301)"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from SyncInfo where SyncType=7 and idDatabase=300"), 0);

  // The insert asks for SyncType 0 and is stored with -1, because parent 300 already has -1.
  Exec(a, "insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) values (303, 300, 200, 'new', 0)");
  Exec(a, "update MailFolderView set idParent=300 where idFolder=302");
  EXPECT_EQ(Column(Admin(), "select SyncType from MailFolders where idFolder in (302, 303) order by idFolder"),
            QStringList({"-1", "-1"}));
  // A folder cannot become its own ancestor.
  Exec(a, "update MailFolderView set idParent=303 where idFolder=300");
  // Folder 303 lies under 300, so the move would close a circle. The update ends with 300 at the
  // root, where it was before.
  EXPECT_EQ(Value(Admin(), "select idParent from MailFolders where idFolder=300"), 0);
}

// An administrator deleting another user's account and rule removes that user's folders,
// messages, conditions and actions, and nothing of his own, though the ids are the same.
TEST_F(MailRules, AdministratorDeletingAnotherUsersAccountKeepsHisOwnMail) {
  AccountWithMessage(As("ALICE"), 200, 300, 900);
  // Both users now have an account 200. Folders and messages get different ids, 300 and 900
  // against 400 and 950, so the checks can tell whose rows went.
  AccountWithMessage(Admin(), 200, 400, 950);
  Exec(As("ALICE"), "insert into MailIdentityView (idIdentity, idAccount, Email) values (60, 200, 'a@x')");
  Exec(Admin(), "insert into MailIdentityView (idIdentity, idAccount, Email) values (61, 200, 'b@x')");
  Exec(As("ALICE"), "insert into MailRuleView (idRule, Name) values (50, 'r')");
  Exec(As("ALICE"), "insert into MailRuleConditionView (idRule, idCondition, Field, NCheck, Text) values (50, 1, 0, 0, 't')");
  Exec(As("ALICE"), "insert into MailRuleActionView (idRule, NAction, idFolder) values (50, 0, 300)");
  // The administrator's condition also names rule 50, though he made no such rule himself. It must
  // outlive the deletion of ALICE's rule.
  Exec(Admin(), "insert into MailRuleConditionView (idRule, idCondition, Field, NCheck, Text) values (50, 2, 0, 0, 'admin')");

  // The administrator works on the table, where both accounts 200 are visible, so the condition on
  // idUser is what spares his own.
  Exec(Admin(), QStringLiteral("delete from MailAccounts where idAccount=200 and idUser=%1").arg(UserId("ALICE")));
  EXPECT_EQ(Value(Admin(), "select count(*) from MailFolders where idFolder=300"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from Messages where idMessage=900"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from MailIdentities where idIdentity=60"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from MailFolders where idFolder=400"), 1);
  EXPECT_EQ(Value(Admin(), "select count(*) from Messages where idMessage=950"), 1);
  EXPECT_EQ(Value(Admin(), "select count(*) from MailIdentities where idIdentity=61"), 1);

  // No idUser is needed here, as ALICE alone made a rule 50. Its conditions and actions are then
  // counted by user, because the rule's id does not tell them apart.
  Exec(Admin(), "delete from MailRules where idRule=50");
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from MailRuleConditions where idUser=%1").arg(UserId("ALICE"))), 0);
  EXPECT_EQ(Value(Admin(), QStringLiteral("select count(*) from MailRuleActions where idUser=%1").arg(UserId("ALICE"))), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from MailRuleConditions where Text='admin'"), 1);
}

// Deleting a message takes its addresses, attachments, translation and thread rows along, and
// deleting a folder its subfolders, messages and the positions inside it.
TEST_F(MailRules, DeletingAMessageOrAFolderLeavesNothingBehind) {
  TDB& a = As("ALICE");
  AccountWithMessage(a, 200, 300, 900);
  Exec(a, "insert into MessageEmailView (idMessage, Email, EmailType) values (900, 'a@x', 0)");
  Exec(a, "insert into AttachmentEditView (idAttachment, idParent, FileName, Size) values (720, 900, 'f', 1)");
  Exec(a, "insert into MessagesTrans (idMessage, Hidden) values (900, 0)");
  // Folder 301 does not exist yet; a position is accepted without it. It must go because of its
  // item, message 900.
  Exec(a, "insert into IndexView (idParent, idItem) values (301, 900)");
  Exec(a, "delete from MessageView where idMessage=900");
  for (const char* leftover : {"select count(*) from MessageEmails where idMessage=900",
                               "select count(*) from Attachments where idParent=900",
                               "select count(*) from MessagesTrans where idMessage=900",
                               "select count(*) from Indices where idItem=900"})
    EXPECT_EQ(Value(Admin(), leftover), 0) << leftover;

  // Puts a message one level below the deleted folder, so the deletion has to pass through the
  // subfolder to reach it.
  Exec(a, "insert into MailFolderView (idFolder, idParent, idAccount, Name, SyncType) values (301, 300, 200, 'sub', 0)");
  Exec(a, "insert into MessageView (idMessage, idParent, idFolder, idAccount, Subject) values (903, 0, 301, 200, 's')");
  // Item 12345 does not exist, so this row can go only because of its parent, folder 300.
  Exec(a, "insert into IndexView (idParent, idItem) values (300, 12345)");
  Exec(a, "insert into IndexView (idParent, idItem) values (0, 300)");
  Exec(a, "delete from MailFolderView where idFolder=300");
  EXPECT_EQ(Value(Admin(), "select count(*) from MailFolders where idFolder in (300, 301)"), 0);
  EXPECT_EQ(Value(Admin(), "select count(*) from Messages where idMessage=903"), 0);
  // The query has no condition, so it also relies on the position of message 900 being gone. What
  // remains is the folder's own place at the root, (0, 300): positions inside a folder go with it,
  // its own stays.
  EXPECT_EQ(Column(Admin(), "select idParent from Indices"), QStringList({"0"}));
}

}  // namespace
