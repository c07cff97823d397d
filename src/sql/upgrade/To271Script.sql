-- Sub-step 1 of schema 2.7 (39): a deleted category leaves the fields, tasks and to-dos that had
-- it. Run strictly. "@CURRENT" lines as in To120Script.
SET TERM ^ ;
@CURRENT CREATE TRIGGER CATEGORIES_BD0^
COMMIT^
update DBParams set DBSubVersion=1^
