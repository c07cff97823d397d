-- Schema 5.5 (85) to 5.8 (88): the OpenPGP keys of users, an id for each mail rule condition,
-- the OpenPGP flags of messages, four more built-in contact fields; shared address groups and
-- items that nobody could write become writable by all. Run leniently: what a database has
-- already is skipped. "@CURRENT" lines as in To120Script.
SET TERM ^ ;
@CURRENT CREATE TABLE PGPKEYS^
ALTER TABLE MAILRULECONDITIONS ADD IDCONDITION INTEGER^
ALTER TABLE MESSAGES ADD PGPFLAGS SMALLINT^
COMMIT^
@CURRENT ALTER TABLE PGPKEYS ADD CONSTRAINT PK_PGPKEYS^
ALTER TABLE MAILRULECONDITIONS ALTER IDCONDITION POSITION 2^
-- Every condition gets an id before the column may hold no gaps.
update MailRuleConditions set idCondition=rand()*2000000^
COMMIT^
ALTER TABLE MAILRULECONDITIONS ALTER IDCONDITION TYPE DIDITEMINT^
COMMIT^
@CURRENT CREATE VIEW PGPKEYVIEW^
@CURRENT CREATE VIEW MAILRULECONDITIONVIEW^
@CURRENT CREATE VIEW MESSAGEVIEW^
COMMIT^
@CURRENT CREATE TRIGGER PGPKEYS_BI0^
@CURRENT CREATE TRIGGER MAILRULECONDITIONS_BI0^
COMMIT^
@CURRENT GRANT SELECT, INSERT, UPDATE, DELETE ON PGPKEYS TO^
GRANT SELECT, INSERT, UPDATE, DELETE ON USERS TO TRIGGER PGPKEYS_BI0^
COMMIT^
-- The contact fields' parents come with 8.0, whose step sets them.
insert into ContactFields (idField,LastChanged,Enabled,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (60,'1.1.1',1,0,1,9,1,61)^
insert into ContactFields (idField,LastChanged,Enabled,GrIndex,DefFieldIndex) values (61,'1.1.1',1,0,14)^
insert into ContactFields (idField,LastChanged,Enabled,GrIndex,DefFieldIndex) values (62,'1.1.1',1,0,15)^
insert into ContactFields (idField,LastChanged,Enabled,GrIndex,DefFieldIndex) values (63,'1.1.1',1,0,16)^
update Groups set ReadAccess=-1,WriteAccess=-1 where CollAdr=1^
-- An item that nobody may write is writable by all.
update Contacts set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update Groups set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update Notes set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update NoteTabs set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update NoteTrees set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update PassEntries set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update PassGroups set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update Tasks set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update ToDos set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
update ToDoLists set WriteAccess=-1 where ReadAccess=0 and WriteAccess=0^
COMMIT^
update DBParams set DBVersion=88,DBSubVersion=0^
