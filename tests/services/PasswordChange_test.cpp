// Changing the data password: every encrypted value re-encrypted, all or nothing.
#include <QFile>

#include "services/ServicesFixture.h"

namespace {

// Rows in the tables whose keys are easy to get wrong: per-user rows of the same name or id,
// a table keyed by its own text column, rows without any key, blobs, and the history tables.
const char* const kFill =
    "insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,idEditor,Name) values(1,1,-1,-1,1,:P0)";

struct TRow {
  const char* Sql;
  QList<QByteArray> Values;  // text parameters :P0...; a value starting with "blob:" goes to a blob
};

const QList<TRow>& Rows() {
  static const QList<TRow> rows{
      {kFill, {"Tree one"}},
      {"insert into Notes (idNote,ReadAccess,WriteAccess,idCreator,idEditor,idNoteTree,Title,Tags,LastChanged) "
       "values(1,-1,-1,1,1,1,:P0,:P1,'2020-01-01')",
       {"PLAINMARKER-note-title-1", "tag1"}},
      {"insert into Notes (idNote,ReadAccess,WriteAccess,idCreator,idEditor,idNoteTree,Title,Tags,LastChanged) "
       "values(2,-1,-1,1,1,1,:P0,:P1,'2020-01-01')",
       {"Second note", "tag2"}},
      {"insert into Notes (idNote,ReadAccess,WriteAccess,idCreator,idEditor,idNoteTree,Title,Tags,LastChanged) "
       "values(3,-1,-1,1,1,1,:P0,:P1,'2020-01-01')",
       {"Third note", "tag3"}},
      {"insert into Contacts (idContact,idAccount,ReadAccess,WriteAccess,idCreator,idEditor,Subject,FieldsData2,Picture,"
       "LastChanged) values(10,1,-1,-1,1,1,:P0,:P1,:P2,'2020-01-01')",
       {"Contact ten", "blob:a long field text in a blob", "blob:\x01\x02\x03 picture bytes"}},
      {"insert into Attachments (idAttachment,idParent,FileName,Data) values(20,10,:P0,:P1)",
       {"file.txt", "blob:attachment data"}},
      {"insert into HistContacts (idContact,Subject,ReadAccess,WriteAccess,idEditor) values(10,:P0,-1,-1,1)",
       {"Contact ten, earlier"}},
      {"insert into Params2 (idParent,Name,Text) values(0,'Locations',:P0)", {"Berlin"}},
      {"update Params2 set idUser=2 where idUser=1 and Name='Locations'", {}},
      {"insert into Params2 (idParent,Name,Text,Text2) values(0,'Locations',:P0,:P1)", {"Paris", "blob:more text"}},
      {"insert into MailAccounts (idAccount,Name,InServer,InLogin) values(1,:P0,:P1,:P2)",
       {"Account of user two", "pop.two", "two"}},
      {"update MailAccounts set idUser=2 where idUser=1", {}},
      {"insert into MailAccounts (idAccount,Name,InServer,InLogin) values(1,:P0,:P1,:P2)",
       {"Account of user one", "pop.one", "one"}},
      {"insert into ReceivedMessages (idAccount,idMessage,MsgSize) values(1,:P0,10)", {"<same@id>"}},
      {"insert into ReceivedMessages (idAccount,idMessage,MsgSize) values(2,:P0,10)", {"<same@id>"}},
      {"insert into ReceivedMessages (idAccount,idMessage,MsgSize) values(2,:P0,10)", {"<other@id>"}},
      {"insert into TagColors (Tag,Color) values(:P0,255)", {"red"}},
      {"insert into Participants (idParticipant,idItem,Name,Email,idContact) values(30,1,:P0,:P1,0)",
       {"Anna", "anna@example.org"}},
      {"insert into MailRuleActions (idRule,NAction,idFolder,Text) values(5,1,0,:P0)", {"first action"}},
      {"insert into MailRuleActions (idRule,NAction,idFolder,Text) values(5,2,0,:P0)", {"second action"}},
      // Conditions sharing an id (an upgrade gives old conditions random ids; nothing keys them).
      {"insert into MailRuleConditions (idRule,idCondition,Field,NCheck,Text) values(5,7,1,0,:P0)", {"from boss"}},
      {"insert into MailRuleConditions (idRule,idCondition,Field,NCheck,Text) values(6,7,2,0,:P0)",
       {"subject invoice"}},
      {"update Categories set Name=:P0 where idCategory=1", {"Work"}},
  };
  return rows;
}

const QStringList& Queries() {
  static const QStringList queries{
      "select idNoteTree,Name from NoteTrees order by 1",
      "select idNote,Title,Tags,LastChanged,idEditor from Notes order by 1",
      "select idContact,Subject,FieldsData2,Picture from Contacts order by 1",
      "select FileName,Data from Attachments",
      "select idContact,Subject from HistContacts order by idHistory",
      "select idUser,Name,Text,Text2 from Params2 where Name<>'' order by idUser,idParent",
      "select idUser,Name,InServer,InLogin from MailAccounts order by idUser",
      "select idAccount,idMessage from ReceivedMessages order by 1,2",
      "select Tag,Color from TagColors",
      "select Name,Email from Participants",
      "select NAction,Text from MailRuleActions order by NAction",
      "select idRule,Field,Text from MailRuleConditions order by 1,2",
      "select idCategory,Name from Categories order by 1",
  };
  return queries;
}

}  // namespace

class PasswordChangeTest : public TServicesTest {
 protected:
  // A database holding Rows(), written through the cipher of Password.
  QString Filled(const QString& password) {
    const QString file = Template();
    auto db = OpenDatabase(file);
    if (!password.isEmpty()) {
      EXPECT_TRUE(db->ChangePassword(password, craRijndael_256));
    }
    db->StartTransaction(1);
    for (const TRow& r : Rows()) {
      TSQLRef q = db->PrepareWriteSQL(1, QString::fromLatin1(r.Sql));
      for (int i = 0; i < r.Values.size(); ++i) {
        const QByteArray& v = r.Values[i];
        if (v.startsWith("blob:"))
          q->Params(i).SetBlob(v.mid(5));
        else
          q->Params(i).SetBytes(v);
      }
      q->ExecQuery();
    }
    db->CommitTransaction(1);
    db->Close();
    return file;
  }
  static QStringList Plain(const QString& file) { return Snapshot(file, Queries()); }
  static int InactiveTriggers(const QString& file) {
    return static_cast<int>(Value(file, "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE=1"));
  }
};

// From plain to a password, to another algorithm and back to plain: every value reads the same
// under the current password, is stored differently while protected and as plain text after
// the password was removed; the hash and algorithm follow.
TEST_F(PasswordChangeTest, RoundTripThroughPasswords) {
  const QString file = Filled(QString());
  const QStringList plain = Plain(file);
  ASSERT_GE(plain.size(), 20);
  ASSERT_TRUE(plain.join('\n').contains(QString::fromLatin1(QByteArray("<same@id>").toHex())));

  struct Step {
    QString Password;
    TABSCryptoAlgorithm Alg;
  };
  QString current;
  for (const Step& s : {Step{"first", craRijndael_128}, Step{"zweite", craTwofish_256}, Step{"", craRijndael_128}}) {
    auto db = OpenDatabase(file, current);
    ASSERT_TRUE(db->Connected());
    UI.ClearCalls();
    ASSERT_TRUE(db->ChangePassword(s.Password, s.Alg));
    EXPECT_EQ(db->Password(), s.Password.toLatin1()) << "the new key reads from now on";
    EXPECT_EQ(UI.Last(TFrontendCall::StatusText)->Text, GetLangStr(s.Password.isEmpty() ? 99 : 98));
    // One step a table, also for the many empty ones.
    ASSERT_NE(UI.Last(TFrontendCall::StatusShow), nullptr);
    EXPECT_EQ(UI.Last(TFrontendCall::StatusShow)->Value, 47);
    EXPECT_EQ(UI.Count(TFrontendCall::StatusPosition), 47);
    EXPECT_FALSE(UI.StatusShown());
    db->Close();
    current = s.Password;

    EXPECT_EQ(Value(file, "select PasswordHash from DBParams"), GetPasswordHash(s.Password));
    EXPECT_EQ(Value(file, "select CryptoAlg from DBParams"), s.Password.isEmpty() ? 0 : int(s.Alg));
    // Rows ordered by an encrypted column come in another order: compare as sets.
    QStringList got = Snapshot(file, Queries(), s.Password.toLatin1(), s.Alg), want = plain;
    got.sort();
    want.sort();
    EXPECT_EQ(got.join('\n').toStdString(), want.join('\n').toStdString())
        << s.Password.toStdString();
    if (!s.Password.isEmpty())
      EXPECT_NE(Plain(file), plain) << "stored encrypted";
    else
      EXPECT_EQ(Plain(file), plain) << "stored in plain";
    EXPECT_EQ(InactiveTriggers(file), 0);
  }
}

// Re-encrypting is no edit: no history rows, no new editor or change time. (The history
// triggers would record each row with its old ciphertext, unreadable under the new key.)
TEST_F(PasswordChangeTest, LeavesHistoryAndChangeStampsAlone) {
  const QString file = Filled("pw");
  const int64_t history = Value(file, "select count(*) from HistContacts") + Value(file, "select count(*) from HistNotes");
  auto db = OpenDatabase(file, "pw");
  ASSERT_TRUE(db->ChangePassword("pw2", craBlowfish));
  db->Close();
  EXPECT_EQ(Value(file, "select count(*) from HistContacts") + Value(file, "select count(*) from HistNotes"), history);
  EXPECT_EQ(Value(file, "select count(*) from Notes where LastChanged<>'2020-01-01'"), 0);
}

// A failure half-way (here the third note cannot be written) changes nothing: the old password
// still reads everything, DBParams keeps its hash, the triggers are back on, and the connection
// goes on writing with the old key.
TEST_F(PasswordChangeTest, FailureMidwayLeavesTheOldPassword) {
  const QString file = Filled("old");
  const QStringList before = Snapshot(file, Queries(), "old", craRijndael_256);
  Exec(file,
       "SET TERM ^ ;\nCREATE TRIGGER NOTES_BU9 FOR NOTES ACTIVE BEFORE UPDATE POSITION 9 AS BEGIN "
       "IF (NEW.IDNOTE = 3) THEN EXCEPTION NORIGHTS; END^\nSET TERM ; ^\n");
  auto db = OpenDatabase(file, "old");
  EXPECT_THROW(db->ChangePassword("new", craRijndael_128), EDatabaseError);
  EXPECT_FALSE(UI.StatusShown());
  EXPECT_EQ(db->Password(), QByteArray("old"));
  db->StartTransaction(1);
  TSQLRef q = db->PrepareWriteSQL(1, "update Notes set Title=:P0 where idNote=2");
  q->Params(0).SetBytes("Written after the failure");
  q->ExecQuery();
  db->CommitTransaction(1);
  db->Close();

  EXPECT_EQ(Value(file, "select PasswordHash from DBParams"), GetPasswordHash("old"));
  EXPECT_EQ(InactiveTriggers(file), 0);
  const QStringList after = Snapshot(file, Queries(), "old", craRijndael_256);
  ASSERT_EQ(after.size(), before.size()) << after.join('\n').toStdString();
  int differ = 0;
  for (int i = 0; i < after.size(); ++i) differ += after[i] != before[i];
  EXPECT_EQ(differ, 1) << "only the note written afterwards\n" << after.join('\n').toStdString();
  EXPECT_TRUE(after.join('\n').contains(QString::fromLatin1(QByteArray("Written after the failure").toHex())));
}

// Cancel in the progress window at some table: false, and nothing changed.
TEST_F(PasswordChangeTest, CancelLeavesTheOldPassword) {
  const QString file = Filled("old");
  const QStringList before = Snapshot(file, Queries(), "old", craRijndael_256);
  auto db = OpenDatabase(file, "old");
  int steps = 0;
  UI.OnCall = [&](const TFrontendCall& c) {
    if (c.Kind == TFrontendCall::StatusPosition && ++steps == 26) UI.PressCancel();
  };
  EXPECT_FALSE(db->ChangePassword("new", craRijndael_128));
  UI.OnCall = nullptr;
  EXPECT_GE(steps, 26);
  EXPECT_EQ(db->Password(), QByteArray("old"));
  db->Close();
  EXPECT_EQ(Value(file, "select PasswordHash from DBParams"), GetPasswordHash("old"));
  EXPECT_EQ(Snapshot(file, Queries(), "old", craRijndael_256), before);
  EXPECT_EQ(InactiveTriggers(file), 0);
}

// After protecting a database its file holds no trace of the plain values: the change ends by
// rebuilding the file, which drops the old record versions.
TEST_F(PasswordChangeTest, ProtectingLeavesNoPlainTextInTheFile) {
  const QString file = Filled(QString());
  auto readFile = [&] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  ASSERT_TRUE(readFile().contains("PLAINMARKER-note-title-1"));
  auto db = OpenDatabase(file);
  ASSERT_TRUE(db->ChangePassword("secret", craRijndael_128));
  EXPECT_TRUE(db->Connected()) << "reconnected after the rebuild";
  EXPECT_EQ(db->ReadFieldAsString("select Title from Notes where idNote=1"), "PLAINMARKER-note-title-1");
  db->Close();
  EXPECT_FALSE(readFile().contains("PLAINMARKER-note-title-1"));
  EXPECT_FALSE(QFile::exists(TempPath("db_restored.qiro")));
  EXPECT_FALSE(QFile::exists(TempPath("db.backup_optimization.qiro")));
}
