#pragma once
// Upgrade tests: real embedded databases copied from the template (schema 192), turned back into
// older versions by the revert scripts of this folder, opened through TDatabase::Open with the
// scripted frontend and the English language texts.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "platform/ui/ScriptedFrontend.h"
#include "support/TestSupport.h"

class TUpgradeTest : public TTempDirTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409)); }
  /// Also installs the mail layer's header parser for the threading rebuild.
  void SetUp() override;

  QString Template(const QString& name = QStringLiteral("db.qiro")) { return CopyTemplateDatabase(TempPath(name)); }
  /// A template copy turned back into an older version (one that a revert script of this
  /// folder reaches) by those scripts, newest first; each version reached is kept for the run,
  /// so that later calls start from the nearest one.
  QString OldVersion(uint16_t version, const QString& name = QStringLiteral("old.qiro"));
  /// Opens file as the administrator, which converts it, and expects the structure of a new
  /// database (it must have differed before) and no message.
  void UpgradeAndCompare(const QString& file);
  /// OldVersion(version) with setup run on it (then prepare, when given), converted by
  /// UpgradeAndCompare with the item model's calendar functions installed as the program
  /// installs them at start-up (the conversion from 160 needs them); the upgrade hooks are
  /// cleared again afterwards.
  QString UpgradeFrom(uint16_t version, const QString& setup,
                     const std::function<void(const QString& file)>& prepare = {});
  /// Runs a revert script of this folder on a file.
  static void Revert(const QString& file, const char* script);
  /// Runs a script (expanded like the step scripts) on a file as SYSDBA.
  static void Exec(const QString& file, const QString& script);
  static int64_t Value(const QString& file, const QString& sql);
  /// Tables with their columns and types in order, views with their columns, triggers,
  /// procedures, exceptions, generators and indexes, one line each, from the system tables.
  static QStringList Structure(const QString& file);
  /// The texts of the message boxes shown, in order.
  QStringList Boxes() const;

  TScriptedFrontend UI;
  TFrontendScope Scope{UI};
};
