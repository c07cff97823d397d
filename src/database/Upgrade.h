#pragma once
// The schema version check of every open, the upgrade of an older schema by the administrator,
// and the administrator's closing steps.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class TDB;
class TDatabase;

/// What the conversions from versions 49 and 160 need of the item model, which the database
/// layer cannot call: the item model installs it.
struct TUpgradeHooks {
  std::function<int32_t()> NewCalendarID;                            ///< CreateID of the calendar kind
  std::function<int32_t(TDB& DB, bool InTransaction)> GetBirthdaysCalendar;  ///< made when missing
  std::function<int32_t()> NewNoteTreeID;                            ///< CreateID of the note-tree kind
  std::function<int32_t()> NewToDoListID;                            ///< CreateID of the to-do-list kind
};
void SetUpgradeHooks(TUpgradeHooks Hooks);
const TUpgradeHooks& UpgradeHooks();

/// Reads the schema version (major * 16 + minor) into Version and decides whether the database
/// may be used: version 192 opens; a newer one never; an older one only for the administrator
/// (user 1), who first gets a copy of the file aside and then the conversion step by step. False
/// without a message of its own when the caller must tell the user (a newer database, or an
/// older one and a user who is not the administrator); false after the administrator cancelled
/// the copy or was told that the database is too old to convert.
bool UpgradeDatabase(TDatabase& DB, uint16_t& Version);

/// The oldest schema version that UpgradeDatabase converts.
uint16_t OldestUpgradableDBVersion();

/// A step script made ready for the script runner: whole-line comments removed and every line
/// "@CURRENT <head>" replaced by the statement of the new-database script that begins with that
/// head (views, triggers and procedures as CREATE OR ALTER), keeping the line's terminator; a
/// line "@WITHOUT <columns> <head>" stands for that statement without the columns (separated by
/// commas, none the first of its list): the form of a view before a later step added them.
QString ExpandUpgradeScript(const QByteArray& Script);
