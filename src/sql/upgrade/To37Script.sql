-- Schema 3.5 (53) to 3.7 (55): series that regenerate, the value lists of contact fields, two more
-- built-in contact fields. Run strictly. "@WITHOUT" lines as in To120Script.
SET TERM ^ ;
ALTER TABLE REPEATINFO ADD REGENERATE SMALLINT^
ALTER TABLE CONTACTFIELDS ADD FIELDVALUES VARCHAR(255)^
COMMIT^
@WITHOUT IDPARENT CREATE VIEW CONTACTFIELDFULLVIEW^
COMMIT^
insert into ContactFields (idField,LastChanged,Enabled,GrIndex,DefFieldIndex) values (58,'1.1.1',0,0,59)^
insert into ContactFields (idField,LastChanged,Enabled,GrIndex,DefFieldIndex) values (59,'1.1.1',0,0,60)^
COMMIT^
update DBParams set DBVersion=55,DBSubVersion=1^
