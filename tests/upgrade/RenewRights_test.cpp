// A database of the current version made before the rules on rights gets them when its
// administrator opens it: the edit check that refuses logins without a USERS row, the trigger
// that revokes a deleted user's grants, read-only DBPARAMS for users, and no grants left to
// logins that are no users.
#include "upgrade/UpgradeFixture.h"

namespace {

class RenewRightsTest : public TUpgradeTest {};

TEST_F(RenewRightsTest, AdministratorsOpenBringsTheRightsUpToDate) {
  const QString file = Template();
  Exec(file,
       "SET TERM ^ ;\n"
       "DROP TRIGGER USERS_AD0^\n"
       "DROP PROCEDURE SETDBVERSIONS^\n"
       "DROP PROCEDURE SETDBID^\n"
       "CREATE OR ALTER PROCEDURE EDITCHECK (WRITEACCESS BIGINT, IDEDITOR SMALLINT) AS\n"
       "DECLARE VARIABLE ME SMALLINT; DECLARE VARIABLE WMASK BIGINT; DECLARE VARIABLE FULLACC SMALLINT;\n"
       "BEGIN\n"
       "  SELECT IDUSER, WRITEACCESSMASK, FULLACCESS FROM USERS WHERE NAME = USER INTO :ME, :WMASK, :FULLACC;\n"
       "  IF ((WMASK = 0 OR (ME <> :IDEDITOR AND BIN_AND(:WRITEACCESS, WMASK) = 0)) AND COALESCE(FULLACC, 0) <> 1) THEN\n"
       "    EXCEPTION NORIGHTS;\n"
       "END^\n"
       "SET TERM ; ^\n"
       "insert into Users (Name,UserMask,ReadAccessMask,WriteAccessMask,UserActive) values ('ALICE',2,2,2,1);\n"
       "grant all on DBPARAMS to ALICE;grant all on CONTACTEDITVIEW to ALICE;\n"
       "grant execute on procedure EDITCHECK to GHOST;grant all on CONTACTEDITVIEW to GHOST;\n"
       "grant all on TAGCOLORS to GHOST;\n"
       "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, Subject) values (3000, 1, -1, -1, 'c');");
  {
    TDatabase db;
    ASSERT_TRUE(db.Open(file, "SYSDBA", LocalAdminPassword, QString())) << Boxes().join('|').toStdString();
  }
  EXPECT_EQ(Value(file, "select count(*) from rdb$triggers where rdb$trigger_name='USERS_AD0'"), 1);
  EXPECT_EQ(Value(file, "select count(*) from rdb$procedures where rdb$procedure_name in ('SETDBVERSIONS','SETDBID')"), 2);
  // ALICE reads DBPARAMS and nothing more there; GHOST has no rights left at all.
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                        "rdb$relation_name='DBPARAMS' and rdb$privilege<>'S'"),
            0);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                        "rdb$relation_name='DBPARAMS' and rdb$privilege='S'"),
            1);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='ALICE' and "
                        "rdb$relation_name='CONTACTEDITVIEW'"),
            5);
  EXPECT_EQ(Value(file, "select count(*) from rdb$user_privileges where rdb$user='GHOST'"), 0);
  // A login without a USERS row now fails the edit check.
  Exec(file, "grant all on CONTACTEDITVIEW to GHOST;grant execute on procedure EDITCHECK to GHOST");
  auto ghost = OpenTestDB(file, "GHOST");
  try {
    ghost->ExecWriteSQL(1, "update ContactEditView set Subject='g' where idContact=3000", false);
    ADD_FAILURE() << "the edit passed";
  } catch (const EQIROError& e) {
    EXPECT_TRUE(e.Message().contains("No rights to perform operation")) << e.Message().toStdString();
  }
}

}  // namespace
