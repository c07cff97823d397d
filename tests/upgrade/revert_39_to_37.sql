-- Turns a database of version 39 into one of version 37: no links, no user table of contacts,
-- groups without their expanded flag, parameters without hiding completed tasks or the
-- categories of the day, categories without their delete trigger. Its sub-step (the change time
-- of attachments) has run.
SET TERM ^ ;
DROP TRIGGER CATEGORIES_BD0^
DROP VIEW CONTACTUSERDATAVIEW^
CREATE OR ALTER VIEW GROUPUSERDATAVIEW AS SELECT IDUSER FROM GROUPUSERDATA^
CREATE OR ALTER VIEW PARAMVIEW AS SELECT IDUSER FROM PARAMS^
COMMIT^
DROP TABLE LINKS^
DROP TABLE CONTACTUSERDATA^
ALTER TABLE GROUPUSERDATA DROP EXPANDED^
ALTER TABLE PARAMS DROP TASKSHIDECOMPL, DROP TODAYHIDECAT^
COMMIT^
@CURRENT CREATE VIEW GROUPUSERDATAVIEW^
@CURRENT CREATE VIEW PARAMVIEW^
COMMIT^
update DBParams set DBVersion=37,DBSubVersion=1^
