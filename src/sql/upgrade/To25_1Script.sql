-- Second script of schema 2.5 (37): the tables of the handheld, online and desktop-mail syncs go, and the
-- reminder edit view, which the step makes anew. Run strictly; a failure of the whole script is
-- ignored (a database may have lost some of them already).
SET TERM ^ ;
DROP VIEW REMINDEREDITVIEW^
DROP TABLE DEVICES^
DROP TABLE ONLINESYNCINFO^
DROP TABLE OUTLFOLDERS^
DROP TABLE OUTLSYNCINFO^
DROP TABLE PALMSYNCINFO^
DROP TABLE PPCSYNCINFO^
COMMIT^
