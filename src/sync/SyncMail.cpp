// The mail family: identities, SMTP servers, mail accounts, retrieved-message records,
// folders, rules, messages, the message view and message attachments. Not merged yet: this
// runs in the run's order and does nothing.
#include "sync/Sync.h"
#include "sync/SyncKinds.h"

/// Identities (25), SMTP servers (26), mail accounts (12), folders (13), rules (15),
/// messages (14), the message view (7), identity (114) and message (107) attachments.
void AutoSyncMessages(TSyncRun& Run) {}
