#pragma once
// The schema version check of every open, and the administrator's closing steps.
#include <cstdint>

class TDatabase;

/// Reads the schema version (major * 16 + minor) into Version and decides whether the database
/// may be used: version 192 opens; a newer one never; an older one only for the administrator
/// (user 1), after conversion. False without a message of its own when the caller must tell the
/// user (a newer database, or an older one and a user who is not the administrator).
bool UpgradeDatabase(TDatabase& DB, uint16_t& Version);
