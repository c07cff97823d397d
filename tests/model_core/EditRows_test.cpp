// The ids and change times a synchronization reads first come from an item kind's table instead
// of its edit view only where both give the same rows: the connected user sees every row
// through the view (full access) and may read the table itself (SYSDBA, or the table's owner).
// Every other login reads the view, and each reads exactly the rows its view shows it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <set>

#include "database/Data.h"
#include "database/UserRights.h"
#include "model/contacts/ContactLists.h"
#include "model/notes/Notes.h"
#include "model/notes/TreeInfo.h"
#include "support/TestSupport.h"

namespace {

std::set<int64_t> StampIDs(const TItemStamps& Stamps) {
  std::set<int64_t> ids;
  for (const TItemStamp& s : Stamps) ids.insert(s.ID);
  return ids;
}

std::set<int64_t> ViewIDs(TDB& DB, const QString& SQL) {
  std::set<int64_t> ids;
  for (TSQLRef q = DB.ExecReadSQL(SQL); !q->Eof(); q->Next()) ids.insert(q->Field(0).AsInt64());
  return ids;
}

/// Three notes of one tab each (everybody's, one only the user of mask Reader reads, and a
/// private one) and a contact, stored by the user of DB.
void AddRows(TDB& DB, uint64_t Reader) {
  DB.Rights() = TUserRights{-1, -1, true, false, false, false};  // the administrator's
  TNoteTreeInfoList trees(&DB);
  TTreeInfo* t = trees.AddNew();
  t->SetName(QStringLiteral("T"));
  t->SetidAccount(1);
  t->Store(false);
  const int32_t tree = t->idTree();
  TNoteList notes(&DB, false);
  for (int i = 0; i < 3; ++i) {
    TNote* n = notes.AddNew();
    n->SetidTree(tree);
    n->SetTitle(QStringLiteral("note %1").arg(i));
    n->Tabs().AddNew()->SetText(QStringLiteral("tab of note %1").arg(i));
    if (i == 1) n->SetAccess(Reader);
    if (i == 2) n->SetStatus(isPrivate);
  }
  notes.Store(false);
  TContactList contacts(&DB, false);
  contacts.AddNew()->SetFieldByID(cfFirstName, QStringLiteral("Ann"));
  contacts.Store(false);
}

/// The connection's stamps of notes, their tabs and contacts against the rows of the edit
/// views it reads them from when it reads no table; Table: whether it reads the tables.
void ExpectStampsOfTheViews(TDB& DB, bool Table, const std::string& Who) {
  SCOPED_TRACE(Who);
  EXPECT_EQ(EditRowsSource(DB, itNote).toStdString(), Table ? "Notes" : "NoteEditView");
  EXPECT_EQ(EditRowsSource(DB, itNoteTab).toStdString(), Table ? "NoteTabs" : "NoteTabEditView");
  EXPECT_EQ(EditRowsSource(DB, itContact).toStdString(), Table ? "Contacts" : "ContactEditView");
  EXPECT_EQ(EditRowsSource(DB, itMessage).toStdString(), "MessageView");  // a view per user: always

  TNoteList notes(&DB, false);
  const QString privateTest = notes.LoadPrivate() ? QString() : QStringLiteral(" and ReadAccess<>0");
  const TItemStamps noteStamps = notes.ReadStamps();
  const std::set<int64_t> seen = ViewIDs(DB, "select idNote from NoteEditView where Status=0" + privateTest);
  EXPECT_EQ(StampIDs(noteStamps), seen);
  EXPECT_FALSE(seen.empty());
  std::set<int64_t> tabs;
  for (TSQLRef q = DB.ExecReadSQL(QStringLiteral("select idNoteTab,idNote from NoteTabEditView where Status=0%1").arg(privateTest));
       !q->Eof(); q->Next())
    if (seen.count(q->Field(1).AsInt64())) tabs.insert(q->Field(0).AsInt64());
  EXPECT_EQ(StampIDs(notes.ReadTabStamps(noteStamps)), tabs);

  TContactList contacts(&DB, false);
  EXPECT_EQ(StampIDs(contacts.ReadStamps()),
            ViewIDs(DB, QStringLiteral("select idContact from ContactEditView where Status=0 and CollAdr=0%1")
                            .arg(contacts.LoadPrivate() ? QString() : QStringLiteral(" and ReadAccess<>0"))));
}

class EditRows : public TTempDirTest {};

}  // namespace

// A local file's SYSDBA reads the tables while his row gives him full access, the views once
// it does not.
TEST_F(EditRows, SysdbaReadsTheTablesOnlyWithFullAccess) {
  const QString file = CopyTemplateDatabase(TempPath(QStringLiteral("e.qiro")));
  auto db = OpenTestDB(file);
  AddRows(*db, 2);
  ExpectStampsOfTheViews(*db, true, "full access");
  db->ExecWriteSQL(1, QStringLiteral("update Users set FullAccess=0 where Name='SYSDBA'"), false);
  ExpectStampsOfTheViews(*db, false, "without full access");
}

// On a server database that another login made, only its owner reads the tables: a user with
// full access who holds the rights of an ordinary user reads the views, as ordinary users do.
TEST_F(EditRows, OnAServerOnlyTheOwnerReadsTheTables) {
  QIRO_REQUIRE_TEST_SERVER();
  const TOwnedServerDatabase owned = MakeOwnedServerDatabase(
      QStringLiteral("editrows-%1.fdb").arg(QCoreApplication::applicationPid()), {QStringLiteral("QSUSERA")},
      {QStringLiteral("QSUSERB")});
  {
    auto admin = OpenTestDB(owned.Connection, owned.Administrator(), owned.PasswordOf(owned.Administrator()));
    AddRows(*admin, 4);  // QSUSERA's bit
    ExpectStampsOfTheViews(*admin, true, owned.Administrator().toStdString());
  }
  for (const QString& login : {owned.Grantor, QStringLiteral("QSUSERA"), QStringLiteral("QSUSERB")}) {
    auto db = OpenTestDB(owned.Connection, login, owned.PasswordOf(login));
    ExpectStampsOfTheViews(*db, false, login.toStdString());
  }
}
