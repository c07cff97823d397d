-- Turns a database of version 53 into one of version 50 made by a build of 3.2 whose sub-step
-- 5 has not run: mail accounts without receiving all, without the contact fields 51 to 57.
SET TERM ^ ;
CREATE OR ALTER VIEW MAILACCOUNTVIEW AS SELECT IDACCOUNT, IDUSER FROM MAILACCOUNTS^
COMMIT^
ALTER TABLE MAILACCOUNTS DROP INRECEIVINGALL^
COMMIT^
@CURRENT CREATE VIEW MAILACCOUNTVIEW^
COMMIT^
delete from ContactFields where idField between 51 and 57^
update DBParams set DBVersion=50,DBSubVersion=4,DBVersions='3.2'^
