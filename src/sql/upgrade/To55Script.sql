-- Schema 5.0 (80) to 5.5 (85): the account of the online storage in the user's parameters; the
-- sync rows of the retired sync kind 7 go. "@CURRENT" lines as in To120Script.
SET TERM ^ ;
ALTER TABLE PARAMS ADD DROPBOXNAME VARCHAR(60)^
ALTER TABLE PARAMS ADD DROPBOXREVISION VARCHAR(20)^
ALTER TABLE PARAMS ADD DROPBOXTOKEN VARCHAR(40)^
ALTER TABLE PARAMS ADD DROPBOXTOKENSECRET VARCHAR(40)^
COMMIT^
@CURRENT CREATE VIEW PARAMVIEW^
COMMIT^
delete from SyncInfo where SyncType=7^
COMMIT^
update DBParams set DBVersion=85^
