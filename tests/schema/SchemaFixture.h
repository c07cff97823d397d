#pragma once
// A database made by the new-database script, created once per test binary as a template and
// copied for each test; users ALICE (bit 2), BOB (bit 4) and CAROL (bit 8, full access) exist
// besides the creating administrator SYSDBA (user 1).
#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <ostream>

#include "schema/TestConnection.h"

/// Lets gtest print QString values and messages.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  /// A connection to this test's copy as `user`.
  std::unique_ptr<TTestConnection> Connect(const QString& user = "SYSDBA");
  QString FileName;
};

/// The template database file; creates it on the first call.
const QString& TemplateDatabase();
