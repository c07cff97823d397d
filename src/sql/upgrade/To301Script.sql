-- Sub-step 1 of schema 3.0 (48): the address groups that 3.0 collected from mail go (they are
-- collected anew); deleting a group takes its attachments and reminders with it. Run strictly.
SET TERM ^ ;
CREATE OR ALTER TRIGGER GROUPS_BD0 FOR GROUPS ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
  DELETE FROM ATTACHMENTS WHERE IDPARENT = OLD.IDCONTACT;
  DELETE FROM REMINDERS WHERE IDTASK = OLD.IDCONTACT;
END^
COMMIT^
delete from Groups where CollAdr=1^
COMMIT^
update DBParams set DBSubVersion=1^
