/*
 * Gives each test a new database file holding four tables without rows, which later helpers fill
 * and count through the shared connection. Setup and InsertRows both work in write transaction 1
 * and leave their rows committed.
 */
#pragma once
#include "support/TestSupport.h"

// An empty embedded database with a few tables of every column kind, opened as SYSDBA.
class DBTest : public TTempDirTest {
 protected:
  void SetUp() override {
    File = TempPath("test.fdb");
    CreateEmptyDatabase(File);
    db = OpenTestDB(File);
    db->ExecSQLStrings(1,
                       "create table T (ID integer not null primary key, Name varchar(50), Code char(10),"
                       " Amount numeric(15,2), Stamp timestamp, Data blob);\n"
                       "create table N (Name varchar(20), Num bigint);\n"
                       "create table DBParams (ID integer);\n"
                       "create table Users (idUser integer, Name varchar(31));\n",
                       false, false);
  }
  // Rows get the IDs 1 to count and the names n1, n2 and so on. A second call in the same test
  // would violate the primary key.
  void InsertRows(int count) {
    db->StartTransaction(1);
    for (int i = 1; i <= count; ++i) {
      auto w = db->PrepareWriteSQL(1, "insert into T (ID, Name) values (:P0, :P1)");
      w->Params(0).SetInt64(i);
      w->Params(1).SetString(QStringLiteral("n%1").arg(i));
      w->ExecQuery();
    }
    db->CommitTransaction(1);
  }
  int Count(const QString& table) { return db->ReadFieldAsInteger("select count(*) from " + table); }

  QString File;
  // Declared last, so it is destroyed before File and the base class.
  std::unique_ptr<TDB> db;
};
