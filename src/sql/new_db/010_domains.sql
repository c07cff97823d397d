-- Script that creates the schema of a new database, schema version 192.
-- It is cut into statements at every terminator without regard to quotes or
-- comments, so no text here (comments included) may hold the terminator, and two
-- terminators in a row would end the script early.

-- Domains shared by the item tables: 64-bit item ids, 32-bit ids, parent ids
-- (0 = none), item status (0 = live, 1 = in the trash), user ids and 64-bit
-- access masks of user bits.
CREATE DOMAIN DIDITEM AS BIGINT NOT NULL;
CREATE DOMAIN DIDITEMINT AS INTEGER NOT NULL;
CREATE DOMAIN DIDPARENT AS BIGINT DEFAULT 0 NOT NULL;
CREATE DOMAIN DSTATUS AS SMALLINT DEFAULT 0 NOT NULL;
CREATE DOMAIN DIDUSER AS SMALLINT NOT NULL;
CREATE DOMAIN DACCESS AS BIGINT NOT NULL;
