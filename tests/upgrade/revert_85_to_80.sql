-- Turns a database of version 85 into one of version 80: parameters without the account of the
-- online storage.
SET TERM ^ ;
DROP VIEW PARAMVIEW^
COMMIT^
ALTER TABLE PARAMS DROP DROPBOXNAME, DROP DROPBOXREVISION, DROP DROPBOXTOKEN, DROP DROPBOXTOKENSECRET^
COMMIT^
@CURRENT CREATE VIEW PARAMVIEW^
COMMIT^
update DBParams set DBVersion=80,DBVersions='5.0'^
