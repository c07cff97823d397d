#pragma once
// Shared pieces of the log tests: a temporary logs folder, a pinned clock and date format, and
// reading what a closed log left behind.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

#include "foundation/QIROUtils.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

/// LogsFolder in a fresh temporary folder, the clock at 2025-06-15 12:34:56.789 and the
/// date format "dd.MM.yyyy HH:mm:ss" for the duration of a test.
class TLogsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// The names of the files in the logs folder, sorted.
  QStringList Files() const;
  /// Creates an empty file in the logs folder.
  void Touch(const QString& name) const;

  QTemporaryDir FDir;
  QString FSavedLogsFolder;
  TFormatSettings FSavedFormat;
};

/// The contents of the only entry of a ZIP archive, with that entry's name; empty on failure.
QByteArray ReadZippedFile(const QString& zipName, QString* entryName = nullptr);
