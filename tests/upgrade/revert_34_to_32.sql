-- Turns a database of version 34 into one of version 32 whose sub-steps 2 to 5 have not run: no
-- database id, no category counts (procedure and index of the reminder user rows), to-dos
-- without their user order, a shorter program of reminders, without the default columns 309 and
-- 310 of the to-do list.
SET TERM ^ ;
DROP PROCEDURE SETDBID^
DROP PROCEDURE CATEGORYITEMCOUNT^
DROP VIEW REMINDERACTIVEVIEW^
CREATE OR ALTER VIEW REMINDEREDITVIEW AS SELECT IDREMINDER FROM REMINDERS^
CREATE OR ALTER VIEW TODOUSERDATAVIEW AS SELECT IDUSER FROM TODOUSERDATA^
COMMIT^
DROP INDEX REMINDERUSERDATA_IDX2^
ALTER TABLE DBPARAMS DROP ID^
ALTER TABLE TODOUSERDATA DROP TODOINDEX^
ALTER TABLE REMINDERS DROP RUNPROGRAM^
COMMIT^
ALTER TABLE REMINDERS ADD RUNPROGRAM VARCHAR(100)^
COMMIT^
@CURRENT CREATE VIEW TODOUSERDATAVIEW^
COMMIT^
delete from Fields where idUser=-1 and idField in (309,310)^
update DBParams set DBVersion=32,DBSubVersion=2^
