#pragma once
// The lower layers reach the item and mail models through hooks: the database layer for the
// schema upgrade, the opening and the threading rebuild, the task lists for to-dos, and the
// contacts for their date tasks. InitItemModel installs all of them; the program calls it once
// at start-up, before any database is opened.
#include <QByteArray>

#include "database/UpgradeConversions.h"

void InitItemModel();

/// The threading values of a message's inflated header lines, by the mail header routines.
TThreadingHeaders ParseThreadingHeaders(const QByteArray& Headers);
