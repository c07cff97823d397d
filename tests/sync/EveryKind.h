#pragma once
// Records of every kind a run handles, for whole-run tests of this binary and of others, and
// full dumps of a database's tables to compare runs row by row (another test binary links
// qiro_everykind and includes "sync/EveryKind.h").
//
//   EveryKind::Fill(db1, 1);  tick;  EveryKind::Fill(db2, 2);
//   Synchronization(db1, db2, sdBoth, EveryKind::Items, true);
//   const QStringList before = EveryKind::Dump(db1) + EveryKind::Dump(db2);
//
// Each side gets records of its own and records equal to the other side's (which pair by the
// equality tests): users made in another order on each side (so the same user ids name other
// users), categories, contacts with a group and a contact visible to one user only, password
// entries with a group, a note tree with notes whose tabs link to another note, calendars with
// a recurring meeting, to-do lists with to-dos that have attachments, a mail account with its
// identity, folders, messages with attachments and a rule.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>

class TDB;

namespace EveryKind {

/// The SyncItems of a run over every kind.
extern const int32_t Items;

/// Fills a database (a copy of the template) with the records of Side (1 or 2). Tick, when
/// given, is called after each record so that a fake clock moves on.
void Fill(TDB& DB, int Side, const std::function<void()>& Tick = {});

/// Work on a side after a run: a change, a deletion and a new record of several kinds.
void Change(TDB& DB, int Side, const std::function<void()>& Tick = {});

/// A mail account with its own default folders; with an e-mail also an identity and an
/// outgoing server. Returns its id.
int32_t AddMailAccount(TDB& DB, const QString& Name, const QString& Email);

/// Every row of every table of the database (not the views; not the log of connections, which
/// every opening writes), each as "TABLE|col|col|...", blobs as their size and a digest, sorted.
/// Without Ids, the columns of ids, change times and pair marks are left out and a large
/// integer elsewhere (an id in a column of another name) reads "<id>": for comparing with
/// the end of another run, whose new records and pairs get other ids.
QStringList Dump(TDB& DB, bool Ids = true);

/// The lines only one of two dumps has (at most 30), for a test's message.
std::string Differences(const QStringList& Got, const QStringList& Wanted);

}  // namespace EveryKind
