// Users on real databases: free user bits, the two forms of the write mask, inserting and
// updating rows past the cipher, lookups, and deleting a user with his bits.
#include "ConfigTest.h"
#include "database/Users.h"
#include "model/config/Users.h"
#include "platform/Errors.h"

namespace {
class Users : public ConfigDB {
 protected:
  void AddUserRow(const QString& name, int64_t mask, int64_t read, int64_t write) {
    Exec(QStringLiteral("insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) "
                        "values('%1',%2,%3,%4,1)")
             .arg(name)
             .arg(mask)
             .arg(read)
             .arg(write));
  }
};
}  // namespace

QIRO_CONFIG_SUITE(Users);

// Bits in use are those of the loaded users and those handed out since; bits above 31 are
// never handed out.
TEST_P(Users, FreeMasks) {
  AddUserRow(QStringLiteral("BOB"), 2, 2, 2);
  AddUserRow(QStringLiteral("EVE"), 8, 8, 8);
  TUserList list(FDB);
  list.Load();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.UsedMask(), 11);
  EXPECT_EQ(list.GetFreeMask(), 4);
  EXPECT_EQ(list.GetFreeMask(), 16);
  for (int i = 5; i < 32; ++i) EXPECT_EQ(list.GetFreeMask(), int64_t(1) << i);
  EXPECT_THROW(list.GetFreeMask(), EQIROError);
  // A new user without a free bit is refused before anything is written.
  TUser* u = list.AddNew();
  u->SetName(QStringLiteral("MAX"));
  EXPECT_THROW(list.Store(), EQIROError);
  list.Load();
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetFreeMask(), 4);
}

// A new user takes a free bit as its read mask; the write mask follows the read mask unless
// it is 0; rows are read back with the plain name and the UTF-8 full name.
TEST_P(Users, StoreNewAndChangedUsers) {
  AddUserRow(QStringLiteral("BOB"), 2, 6, 2);
  AddUserRow(QStringLiteral("RO"), 4, 4, 0);
  TUserList list(FDB);
  list.Load();
  TUser* bob = list.FindUser(QStringLiteral("BOB"));
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(list.FindUser(QStringLiteral("bob")), nullptr);
  EXPECT_EQ(list.FindUserByMask(4)->Name(), QStringLiteral("RO"));
  EXPECT_TRUE(list.FindUserByMask(4)->ReadOnly());
  EXPECT_EQ(list.FindUser(1)->Name(), QStringLiteral("SYSDBA"));
  EXPECT_FALSE(bob->Modified());

  TUser* jo = list.AddNew();
  EXPECT_EQ(jo->ReadAccessMask(), 1);
  EXPECT_EQ(jo->WriteAccessMask(), 1);
  EXPECT_FALSE(jo->Modified());
  jo->SetName(QStringLiteral("JÖRG"));
  jo->SetFullName(QStringLiteral("Jörg Zoë ✓"));
  jo->SetEditCategory(true);
  jo->SetEditNoteIcon(true);
  jo->SetActive(2);
  list.Store();
  EXPECT_EQ(jo->Mask(), 8);
  EXPECT_GT(jo->idUser(), 1);  // the id the database gave the row
  EXPECT_FALSE(jo->Modified());
  // Storing the same user again updates his row: no second user, no second bit.
  jo->SetActive(1);
  jo->SetActive(2);
  list.Store();
  EXPECT_EQ(jo->Mask(), 8);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Users")), 4);

  TUserList again(Open());
  again.Load();
  ASSERT_EQ(again.Count(), 4);
  TUser* r = again.FindUser(QStringLiteral("JÖRG"));
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->idUser(), 1);
  EXPECT_EQ(r->Mask(), 8);
  EXPECT_EQ(r->ReadAccessMask(), 8);
  EXPECT_EQ(r->WriteAccessMask(), 8);
  EXPECT_EQ(r->FullName(), QStringLiteral("Jörg Zoë ✓"));
  EXPECT_TRUE(r->EditCategory());
  EXPECT_FALSE(r->EditContField());
  EXPECT_TRUE(r->EditNoteIcon());
  EXPECT_FALSE(r->FullAccess());
  EXPECT_EQ(r->Active(), 2);
  EXPECT_EQ(r->LastChanged(), FClock);
  // The plain name is stored as one byte per character, past the cipher.
  EXPECT_EQ(RawInt(QStringLiteral("select octet_length(Name) from Users where UserMask=8")), 4);
  // Storing BOB forced his write mask to his read mask; RO kept 0.
  EXPECT_EQ(again.FindUser(QStringLiteral("BOB"))->WriteAccessMask(), 6);
  EXPECT_EQ(again.FindUser(QStringLiteral("RO"))->WriteAccessMask(), 0);

  // Read-only and back; an update of an existing row.
  TUser* ro = again.FindUser(QStringLiteral("RO"));
  ro->SetReadOnly(false);
  EXPECT_EQ(ro->WriteAccessMask(), 4);
  r->SetReadOnly(true);
  r->SetFullAccess(true);
  again.Store();
  TUserList third(Open());
  third.Load();
  EXPECT_EQ(third.Count(), 4);
  EXPECT_EQ(third.FindUser(QStringLiteral("RO"))->WriteAccessMask(), 4);
  EXPECT_TRUE(third.FindUser(QStringLiteral("JÖRG"))->ReadOnly());
  EXPECT_TRUE(third.FindUser(QStringLiteral("JÖRG"))->FullAccess());
}

// Deleting a user: never user 1, nothing for an unknown id; otherwise his row goes, what he
// edited passes to the administrator, and his bit leaves the masks where it was set, without
// appearing where it was not.
TEST_P(Users, DeleteUser) {
  AddUserRow(QStringLiteral("BOB"), 2, 2, 2);
  TUserList list(FDB);
  list.Load();
  const int32_t bob = list.FindUser(QStringLiteral("BOB"))->idUser();
  struct Row {
    int n;
    int64_t read, write, readAfter, writeAfter;
  } rows[] = {{1, 3, 3, 1, 1}, {2, 0, 0, 0, 0}, {3, -1, 2, -1, 0}, {4, 1, 0, 1, 0}, {5, -1, -1, -1, -1}};
  for (const Row& r : rows)
    Exec(QStringLiteral("insert into Calendars (idCalendar,idAccount,ReadAccess,WriteAccess,LastChanged,idEditor) "
                        "values(%1,1,%2,%3,'1.1.2020',%4)")
             .arg((17 << 24) | r.n)
             .arg(r.read)
             .arg(r.write)
             .arg(bob));
  Exec(QStringLiteral("insert into NoteTrees (idNoteTree,idAccount,ReadAccess,WriteAccess,LastChanged,idEditor) "
                      "values(%1,0,2,2,'1.1.2020',%2)")
           .arg((12 << 24) | 1)
           .arg(bob));

  list.DeleteUser(1);
  list.DeleteUser(4711);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Users")), 2);

  list.DeleteUser(bob);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindUser(bob), nullptr);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Users")), 1);
  for (const Row& r : rows) {
    const int id = (17 << 24) | r.n;
    EXPECT_EQ(RawInt(QStringLiteral("select ReadAccess from Calendars where idCalendar=%1").arg(id)), r.readAfter) << r.n;
    EXPECT_EQ(RawInt(QStringLiteral("select WriteAccess from Calendars where idCalendar=%1").arg(id)), r.writeAfter) << r.n;
  }
  EXPECT_EQ(RawInt(QStringLiteral("select ReadAccess from NoteTrees")), 0);
  EXPECT_EQ(RawInt(QStringLiteral("select idEditor from NoteTrees")), 1);
  // The bit stays used until the next load.
  EXPECT_EQ(list.UsedMask() & 2, 2);
}

// Names the engine gives a meaning of its own as a grantee (all logins, a role, its
// administrators' namespace) are refused as new user names, whatever their case, with a
// message that says why; nothing is written. Ordinary names pass.
TEST_P(Users, NamesTheEngineReservesAreRefused) {
  Exec(QStringLiteral("create role QSROLE"));
  for (const char* name : {"PUBLIC", "public", "RDB$ADMIN", "rdb$admin", "MON$X", "QSROLE", "qsrole"}) {
    TUserList list(FDB);
    list.Load();
    TUser* u = list.AddNew();
    u->SetName(QLatin1String(name));
    try {
      list.Store();
      ADD_FAILURE() << name << " was stored";
    } catch (const EQIROError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("cannot be a user name")))
          << name << ": " << e.Message().toStdString();
    }
    EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Users")), 1) << name;
  }
  EXPECT_TRUE(IsReservedUserName(*FDB, QStringLiteral("QSROLE")));
  EXPECT_FALSE(IsReservedUserName(*FDB, QStringLiteral("PUBLICITY")));
  EXPECT_FALSE(IsReservedUserName(*FDB, QStringLiteral("ALICE")));
}
