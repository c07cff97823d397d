// The notes family: note icons, note trees, notes, note tabs with their anchors, and the
// attachments of notes. Not merged yet: these run in the run's order and do nothing.
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

/// Note icons (pair kind 16): also run before the password entries when notes do not run.
void AutoSyncNoteIcons(TSyncRun& Run) {}

/// Note trees (5), notes (6), note tabs (7), anchors (29) and note attachments (102).
void AutoSyncNotes(TSyncRun& Run) {}
