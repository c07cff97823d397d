#pragma once
// A test of this binary run again in a child process, in a world closer to a user's than the
// tests' own: an embedded engine whose security database cannot be opened, and optionally an
// ordinary system user instead of root.
#include <QString>
#include <QStringList>

struct TChildResult {
  bool Passed = false;  // the child ran the test and it passed
  QString Output;       // its whole output, for the failure message
};

/// Runs the test Name ("Suite.DISABLED_Test") of this binary in a child process whose embedded
/// engine reads a configuration root of its own, with the tests' messages and character sets
/// but a security database the child cannot open: as root, a file that does not exist; with
/// AsNobody (only for a caller that is root), a real security database that only root may read,
/// the child running as user nobody with a home and temporary folder of its own, as an ordinary
/// user of a desktop whose Firebird server owns the security database. Env adds variables.
TChildResult RunChildWithoutSecurityDatabase(const QString& Name, bool AsNobody,
                                             const QStringList& Env = {});
/// Whether RunChildWithoutSecurityDatabase can run a child as user nobody here.
bool CanRunAsNobody();
