-- Schema 2.0 (32) to 2.2 (34): the user order of to-dos, longer programs of reminders, two default
-- columns of the to-do list. Run strictly. "@CURRENT" lines as in To120Script.
SET TERM ^ ;
CREATE OR ALTER TRIGGER REMINDERS_BU0 FOR REMINDERS ACTIVE BEFORE UPDATE POSITION 0 AS BEGIN END^
ALTER TABLE REMINDERS ALTER RUNPROGRAM TYPE VARCHAR(200)^
ALTER TABLE TODOUSERDATA ADD TODOINDEX SMALLINT^
COMMIT^
@CURRENT CREATE VIEW TODOUSERDATAVIEW^
@CURRENT CREATE VIEW REMINDERACTIVEVIEW^
COMMIT^
insert into Fields (idUser,idField,idTable,Visible,Width,FieldIndex) values (-1,309,3,1,28,7)^
insert into Fields (idUser,idField,idTable,Visible,Width,FieldIndex) values (-1,310,3,1,28,8)^
COMMIT^
update DBParams set DBVersion=34,DBSubVersion=0^
