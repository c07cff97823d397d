#pragma once
// The expected layout of a new database: one list that drives the schema tests and documents
// the tables and views that the item classes read and write.
#include <vector>

struct TDomainLayout {
  const char* Name;
  const char* Type;  // "BIGINT DEFAULT 0 NOT NULL"
};

struct TColumnLayout {
  const char* Name;
  const char* Type;  // tables: a domain name or "VARCHAR(60) NOT NULL"; views: the base type
};

struct TIndexLayout {
  const char* Name;
  bool Unique;
  std::vector<const char*> Columns;
};

struct TTableLayout {
  const char* Name;
  std::vector<const char*> PrimaryKey;  // empty: none; otherwise named PK_<table>
  std::vector<TIndexLayout> Indexes;
  std::vector<TColumnLayout> Columns;
};

struct TViewLayout {
  const char* Name;
  const char* CopyOf;  // every column of this table, in its order; nullptr: Columns below
  std::vector<TColumnLayout> Columns;
};

const std::vector<TDomainLayout>& DomainLayouts();
const std::vector<TTableLayout>& TableLayouts();
const std::vector<TViewLayout>& ViewLayouts();
