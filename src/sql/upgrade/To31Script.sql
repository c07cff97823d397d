-- Schema 3.0 (48) to 3.1 (49): note icons of their own (the program writes the 73 built-in ones
-- after this script), users who may edit them (every user of access level 0), icon indexes of
-- notes beyond 32767. Run strictly. "@CURRENT" lines as in To120Script; the table of note
-- icons in its form of this version.
SET TERM ^ ;
CREATE TABLE NOTEICONS (
  IDNOTEICON  DIDITEMINT,
  LASTCHANGED TIMESTAMP,
  ICON        BLOB SUB_TYPE 0
)^
ALTER TABLE USERS ADD EDITNOTEICON SMALLINT^
ALTER TABLE NOTES ALTER ICONINDEX TYPE INTEGER^
COMMIT^
ALTER TABLE USERS ALTER EDITNOTEICON POSITION 6^
@CURRENT ALTER TABLE NOTEICONS ADD CONSTRAINT PK_NOTEICONS^
COMMIT^
update Users set EditNoteIcon=1 where AccessLevel=0^
COMMIT^
update DBParams set DBVersion=49,DBSubVersion=1^
