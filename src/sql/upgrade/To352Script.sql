-- Schema 3.2 (50) to 3.5 (53): mail accounts that receive all messages (those of protocol 0 do),
-- seven more built-in contact fields. Run leniently. "@CURRENT" lines as in To120Script.
SET TERM ^ ;
ALTER TABLE MAILACCOUNTS ADD INRECEIVINGALL SMALLINT^
COMMIT^
ALTER TABLE MAILACCOUNTS ALTER INRECEIVINGALL POSITION 20^
@CURRENT CREATE VIEW MAILACCOUNTVIEW^
COMMIT^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (51,'1.1.1',0,NULL,0,NULL,NULL,NULL,52)^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (52,'1.1.1',0,NULL,0,NULL,NULL,NULL,53)^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (53,'1.1.1',0,NULL,0,NULL,NULL,NULL,54)^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (54,'1.1.1',0,NULL,0,NULL,NULL,NULL,55)^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (55,'1.1.1',0,NULL,0,NULL,NULL,NULL,56)^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (56,'1.1.1',0,NULL,1,NULL,NULL,NULL,57)^
insert into ContactFields (idField,LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,ShowAtBottom,DefFieldIndex) values (57,'1.1.1',0,NULL,1,NULL,NULL,NULL,58)^
update MailAccounts set InReceivingAll=1 where InProtocol=0^
COMMIT^
update DBParams set DBVersion=53,DBSubVersion=2^
