-- The count of the tasks and to-dos of a category, and the index of the reminder user rows by
-- status. Run strictly where the count is missing. "@CURRENT" lines as in To120Script.
SET TERM ^ ;
@CURRENT CREATE INDEX REMINDERUSERDATA_IDX2^
@CURRENT CREATE PROCEDURE CATEGORYITEMCOUNT^
COMMIT^
GRANT SELECT ON TASKS TO PROCEDURE CATEGORYITEMCOUNT^
GRANT SELECT ON TODOS TO PROCEDURE CATEGORYITEMCOUNT^
COMMIT^
