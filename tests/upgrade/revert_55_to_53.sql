-- Turns a database of version 55 into one of version 53: series without regeneration, contact
-- fields without value lists and without the fields 58 and 59, and the edit view of contact
-- fields that 3.7 gave up.
SET TERM ^ ;
@WITHOUT IDPARENT,FIELDVALUES CREATE VIEW CONTACTFIELDFULLVIEW^
COMMIT^
ALTER TABLE REPEATINFO DROP REGENERATE^
ALTER TABLE CONTACTFIELDS DROP FIELDVALUES^
COMMIT^
CREATE VIEW CONTACTFIELDEDITVIEW AS SELECT IDFIELD, LASTCHANGED, ENABLED, NAME FROM CONTACTFIELDS^
COMMIT^
delete from ContactFields where idField in (58,59)^
update DBParams set DBVersion=53,DBVersions='3.5'^
