-- Schema 4.0 (64) to 4.2 (66): longer value lists of contact fields (a new column takes the
-- values and the name of the old one), the tag of sync rows; old reminders go and empty texts
-- become NULL. Run leniently. "@WITHOUT" lines as in To120Script.
SET TERM ^ ;
ALTER TABLE CONTACTFIELDS ADD FIELDVALUES1 VARCHAR(1000)^
ALTER TABLE SYNCINFO ADD TAG VARCHAR(100)^
COMMIT^
update ContactFields set FIELDVALUES1=FIELDVALUES^
COMMIT^
@WITHOUT IDPARENT,FIELDVALUES CREATE VIEW CONTACTFIELDFULLVIEW^
COMMIT^
ALTER TABLE CONTACTFIELDS DROP FIELDVALUES^
COMMIT^
ALTER TABLE CONTACTFIELDS ALTER FIELDVALUES1 TO FIELDVALUES^
COMMIT^
@WITHOUT IDPARENT CREATE VIEW CONTACTFIELDFULLVIEW^
@CURRENT CREATE VIEW SYNCINFOVIEW^
COMMIT^
delete from Reminders where ShowTime+15<current_time^
update MailAccounts set SignatureHTML=null where SignatureHTML=''^
update Tasks set Text=null where Text=''^
update Threads set Params=null where Params=''^
update ToDos set Text=null where Text=''^
COMMIT^
update DBParams set DBVersion=66,DBSubVersion=0^
