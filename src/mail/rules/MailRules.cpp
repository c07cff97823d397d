/*
 * Keeps mail rules in the database and in streams, and holds the loaded ones in memory in the
 * order they are tried. A rule lives in three tables: its own row, its conditions and its actions,
 * the last two tied to it by the rule id. Loading goes in two steps, first the rule rows and then
 * their conditions and actions, and storing is split the same way, so a caller who needs whole
 * rules has to do both. The list owns its rules, and each rule reaches the database through its
 * list. Methods that write take a flag saying whether the caller has already opened the write
 * transaction.
 */
#include "mail/rules/MailRules.h"

#include <algorithm>

#include "database/Data.h"
#include "database/TakenIDs.h"
#include "foundation/Random.h"
#include "mail/config/MailAccounts.h"
#include "model/core/StreamStrings.h"

std::function<void(const QString& Text)> MailRuleNotify;

namespace {

// The two flags without columns travel as prefixes of the stored name, in this order.
const QString OutPrefix = QStringLiteral("^^^^^");
// Marks the rules whose spam filter flag is off, so a plain stored name means the flag is on.
const QString NoSpamPrefix = QStringLiteral("~~~~~");

// At most this many ids in one "in (...)" list.
constexpr int IdBatch = 1000;

// From + Count must not pass the end of IDs. For the ids 4, 7, 9 with From 1 and Count 2 the
// result is "7,9"; a Count of 0 gives an empty text.
QString JoinIDs(const std::vector<int32_t>& IDs, size_t From, size_t Count) {
  QStringList parts;
  parts.reserve(static_cast<qsizetype>(Count));
  for (size_t i = From; i < From + Count; ++i) parts << QString::number(IDs[i]);
  return parts.join(u',');
}

// " where idRule in(...)" over some rule ids, each once.
QString RuleIdFilter(std::vector<int32_t> IDs) {
  // Sorting comes first because std::unique drops only neighbouring equals: 7,3,7 becomes 3,7,7
  // and then 3,7. An empty list would give "in()", so the callers return early when they have no
  // rules.
  std::sort(IDs.begin(), IDs.end());
  IDs.erase(std::unique(IDs.begin(), IDs.end()), IDs.end());
  return QStringLiteral(" where idRule in(%1)").arg(JoinIDs(IDs, 0, IDs.size()));
}

// A condition or an action from the columns of a row, starting at column First.
void ReadCondition(TMailRuleCondition& C, TSQL& SQL, int First) {
  // First is 0 where a query asks for one rule only, and 1 where idRule leads the row. The selects
  // must name the columns in the order read here.
  C.idCondition = SQL.Field(First).AsInteger();
  C.Field = SQL.Field(First + 1).AsInteger();
  C.Check = SQL.Field(First + 2).AsInteger();
  C.Text = SQL.Field(First + 3).AsString();
}

// Takes three columns from First on: the action, the folder and the text. Actions have no id of
// their own, unlike conditions.
void ReadAction(TMailRuleAction& A, TSQL& SQL, int First) {
  A.Action = SQL.Field(First).AsInteger();
  A.idFolder = SQL.Field(First + 1).AsInteger();
  A.Text = SQL.Field(First + 2).AsString();
}

}  // namespace

// --- conditions -----------------------------------------------------------------------------

TMailRuleCondition::TMailRuleCondition() : idCondition(GetRandInt()) {}

// A custom header condition packs the header name and the wanted text into Text, split at the
// first separator; later separators belong to the wanted text. Without a separator both halves are
// empty.
QString TMailRuleCondition::GetCustomHeaderName() const {
  const qsizetype p = Text.indexOf(QLatin1String(CustomHeaderSeparator));
  return p < 0 ? QString() : Text.left(p);
}

QString TMailRuleCondition::GetCustomHeaderText() const {
  const qsizetype p = Text.indexOf(QLatin1String(CustomHeaderSeparator));
  // sizeof counts the closing null of the separator, hence the minus 1. With a three-character
  // separator found at position 6, sizeof is 4 and the text starts at 9.
  return p < 0 ? QString() : Text.mid(p + qsizetype(sizeof(CustomHeaderSeparator) - 1));
}

// --- rule -----------------------------------------------------------------------------------

TMailRule::TMailRule(TMailRuleList* List) : FList(List), FidRule(CreateID(100)) {}

TMailRule::~TMailRule() = default;

// The rule owns the new condition. The pointer stays good while more conditions are added, since
// the vector moves only the unique_ptrs, but it dies when FConditions is cleared by a load.
TMailRuleCondition* TMailRule::AddNewCondition() {
  FConditions.push_back(std::make_unique<TMailRuleCondition>());
  return FConditions.back().get();
}

// Ownership and pointer lifetime are as for a new condition.
TMailRuleAction* TMailRule::AddNewAction() {
  FActions.push_back(std::make_unique<TMailRuleAction>());
  return FActions.back().get();
}

// Looks only at the actions in memory, so it answers false until they have been loaded.
bool TMailRule::HasAttachmentsAction() const {
  return std::any_of(FActions.begin(), FActions.end(),
                     [](const auto& a) { return a->Action == raSaveAttachments; });
}

// The spam prefix goes on first, which leaves the outgoing prefix outermost. An outgoing rule
// "Work" with the spam filter flag off is stored as "^^^^^~~~~~Work".
QString TMailRule::StoredName() const {
  QString s = FApplySpamFilter ? FName : NoSpamPrefix + FName;
  return FApplyToOut ? OutPrefix + s : s;
}

// Undoes StoredName from the outside in: the outgoing prefix has to be gone before the spam prefix
// can stand at the start. "^^^^^~~~~~Work" first loses its carets, then its tildes, and leaves
// FName as "Work".
void TMailRule::SetStoredName(const QString& Value) {
  QString s = Value;
  FApplyToOut = s.startsWith(OutPrefix);
  if (FApplyToOut) s.remove(0, OutPrefix.size());
  FApplySpamFilter = !s.startsWith(NoSpamPrefix);
  if (!FApplySpamFilter) s.remove(0, NoSpamPrefix.size());
  FName = s;
}

// Expects the id and the change time in front of the four detail columns, so LoadFields has to
// keep that order.
void TMailRule::ReadRow(TSQL& SQL) {
  FidRule = SQL.Field(0).AsInteger();
  FLastChanged = SQL.Field(1).AsDateTime();
  ReadDetails(SQL, 2);
}

// Reads name, enabled, apply-all and index from First on. The id and the change time are left
// alone, which lets LoadDetails fill in rules that already have them.
void TMailRule::ReadDetails(TSQL& SQL, int First) {
  SetStoredName(SQL.Field(First).AsString());
  FEnabled = SQL.Field(First + 1).AsInteger() == 1;
  FApplyAll = SQL.Field(First + 2).AsInteger() == 1;
  FIndex = SQL.Field(First + 3).AsInteger();
  // The rule now equals its row, so Store has nothing to write until something sets the flag
  // again.
  FModified = false;
}

// The update and the insert in Store number their parameters alike, with the id last as P5, so one
// binding serves both. A new column has to be added to both statements and here.
void TMailRule::Bind(TSQL& SQL) const {
  SQL.Params(0).SetDateTime(FLastChanged);
  SQL.Params(1).SetString(StoredName());
  SQL.Params(2).SetInteger(FEnabled ? 1 : 0);
  SQL.Params(3).SetInteger(FApplyAll ? 1 : 0);
  SQL.Params(4).SetInteger(FIndex);
  SQL.Params(5).SetInteger(FidRule);
}

// Writes the rule's own row only; conditions and actions go through StoreCondActions. With
// InTransaction true the caller must have begun the write transaction and must commit it.
void TMailRule::Store(bool InTransaction) {
  if (!FModified) return;
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  TSQLRef q = db.PrepareWriteSQL(1, QStringLiteral("update MailRuleView set LastChanged=:P0,Name=:P1,Enabled=:P2,"
                                                   "ApplyAll=:P3,RuleIndex=:P4 where idRule=:P5"));
  Bind(*q);
  q->ExecQuery();
  // No row touched means that the id is not in the table yet, so the rule is inserted. This saves
  // a query to find out whether it exists.
  if (q->RowsAffected() == 0) {
    q = db.PrepareWriteSQL(1, QStringLiteral("insert into MailRuleView (LastChanged,Name,Enabled,ApplyAll,RuleIndex,"
                                             "idRule) values(:P0,:P1,:P2,:P3,:P4,:P5)"));
    Bind(*q);
    q->ExecQuery();
  }
  FModified = false;
  if (!InTransaction) db.CommitTransaction(1);
}

// Replaces what the rule holds, so loading twice does not double the entries. For many rules the
// list's version does the same with one query per table.
void TMailRule::LoadCondActions() {
  FConditions.clear();
  FActions.clear();
  TDB& db = *FList->DB();
  TSQLRef q = db.PrepareReadSQL(
      QStringLiteral("select idCondition,Field,NCheck,Text from MailRuleConditionView where idRule=:P0"));
  q->Params(0).SetInteger(FidRule);
  q->ExecQuery();
  while (!q->Eof()) {
    ReadCondition(*AddNewCondition(), *q, 0);
    q->Next();
  }
  q->Close();
  q = db.PrepareReadSQL(QStringLiteral("select NAction,idFolder,Text from MailRuleActionView where idRule=:P0"));
  q->Params(0).SetInteger(FidRule);
  q->ExecQuery();
  while (!q->Eof()) {
    ReadAction(*AddNewAction(), *q, 0);
    q->Next();
  }
  q->Close();
}

// Only adds rows. The callers delete the rule's old rows beforehand, within the same transaction;
// without that, each store would add the rows again.
void TMailRule::InsertCondActions(TDB& DB) const {
  if (!FConditions.empty()) {
    TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("insert into MailRuleConditionView (idRule,idCondition,Field,"
                                                     "NCheck,Text) values(:P0,:P1,:P2,:P3,:P4)"));
    for (const auto& c : FConditions) {
      q->Params(0).SetInteger(FidRule);
      q->Params(1).SetInteger(c->idCondition);
      q->Params(2).SetInteger(c->Field);
      q->Params(3).SetInteger(c->Check);
      q->Params(4).SetString(c->Text);
      q->ExecQuery();
    }
  }
  if (!FActions.empty()) {
    TSQLRef q = DB.PrepareWriteSQL(
        1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(:P0,:P1,:P2,:P3)"));
    for (const auto& a : FActions) {
      q->Params(0).SetInteger(FidRule);
      q->Params(1).SetInteger(a->Action);
      q->Params(2).SetInteger(a->idFolder);
      q->Params(3).SetString(a->Text);
      q->ExecQuery();
    }
  }
}

// Rewrites all rows of the rule instead of comparing them, so entries removed in memory vanish
// from the tables too. The delete and the inserts share one transaction, so that the rule is not
// left without its rows in between.
void TMailRule::StoreCondActions(bool InTransaction) {
  TDB& db = *FList->DB();
  if (!InTransaction) db.StartTransaction(1);
  db.ExecSQLStrings(1,
                    QStringLiteral("delete from MailRuleConditionView where idRule=%1;"
                                   "delete from MailRuleActionView where idRule=%1")
                        .arg(FidRule),
                    true, false);
  InsertCondActions(db);
  if (!InTransaction) db.CommitTransaction(1);
}

// The order and widths written here are the stream format, and LoadFromStream has to read them in
// step. The name goes out without prefixes because both flags have bytes of their own. The change
// time is not written.
void TMailRule::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, FidRule);
  StoreStrToStream(Stream, FName);
  WriteUInt8(Stream, FEnabled ? 1 : 0);
  WriteUInt8(Stream, FApplyAll ? 1 : 0);
  WriteInt32(Stream, FIndex);
  WriteUInt8(Stream, FApplyToOut ? 1 : 0);
  WriteUInt8(Stream, FApplySpamFilter ? 1 : 0);
  WriteInt32(Stream, ConditionsCount());
  for (const auto& c : FConditions) {
    WriteInt32(Stream, c->idCondition);
    WriteInt32(Stream, c->Field);
    WriteInt32(Stream, c->Check);
    StoreStrToStream(Stream, c->Text);
  }
  WriteInt32(Stream, ActionsCount());
  for (const auto& a : FActions) {
    WriteInt32(Stream, a->Action);
    WriteInt32(Stream, a->idFolder);
    StoreStrToStream(Stream, a->Text);
  }
}

// Replaces the rule's contents with those in the stream. With NewIDs the rule and its conditions
// keep the ids drawn when they were constructed.
void TMailRule::LoadFromStream(QIODevice& Stream, bool NewIDs) {
  const int32_t id = ReadInt32(Stream);
  if (!NewIDs) FidRule = id;  // a new rule already carries a fresh id
  FName = LoadStrFromStream(Stream);
  FEnabled = ReadUInt8(Stream) != 0;
  FApplyAll = ReadUInt8(Stream) != 0;
  FIndex = ReadInt32(Stream);
  FApplyToOut = ReadUInt8(Stream) != 0;
  FApplySpamFilter = ReadUInt8(Stream) != 0;
  FConditions.clear();
  FActions.clear();
  // A count of zero or less reads no entries.
  for (int32_t n = ReadInt32(Stream); n > 0; --n) {
    TMailRuleCondition* c = AddNewCondition();
    // Read even when it is not used, because skipping it would shift every later value in the
    // stream.
    const int32_t idCondition = ReadInt32(Stream);
    if (!NewIDs) c->idCondition = idCondition;
    c->Field = ReadInt32(Stream);
    c->Check = ReadInt32(Stream);
    c->Text = LoadStrFromStream(Stream);
  }
  for (int32_t n = ReadInt32(Stream); n > 0; --n) {
    TMailRuleAction* a = AddNewAction();
    a->Action = ReadInt32(Stream);
    a->idFolder = ReadInt32(Stream);
    a->Text = LoadStrFromStream(Stream);
  }
}

// --- list -----------------------------------------------------------------------------------

TMailRuleList::TMailRuleList(TDB* DB) : FDB(DB) {}

// Callers must assign the result back to the rule instead of going on with Drawn.
int32_t TMailRuleList::FreeRuleID(int32_t Drawn) {
  return FreeRecordID(FDB, QStringLiteral("MailRuleView"), QStringLiteral("idRule"), Drawn);
}

TMailRuleList::~TMailRuleList() = default;

// Searches from the end, so when two entries hold the same id the later one is found. FindRule and
// DeleteRule follow this choice.
int TMailRuleList::IndexOfRule(int32_t idRule) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[static_cast<size_t>(i)]->FidRule == idRule) return i;
  return -1;
}

// The list keeps ownership: the pointer ends with DeleteRule or with any load that clears the
// list.
TMailRule* TMailRuleList::FindRule(int32_t idRule) const {
  const int i = IndexOfRule(idRule);
  return i < 0 ? nullptr : Get(i);
}

// The new rule exists only in memory until it is stored.
TMailRule* TMailRuleList::AddNew() {
  auto r = std::make_unique<TMailRule>(this);
  r->FidRule = FreeRuleID(r->FidRule);
  // Count is taken before the rule is added, so in a list of three rules the new one gets index 3.
  r->SetIndex(Count());
  FItems.push_back(std::move(r));
  return FItems.back().get();
}

// The row is deleted even if the list does not hold the rule. Pointers to the removed entry are
// invalid afterwards.
void TMailRuleList::DeleteRule(int32_t idRule, bool InTransaction) {
  FDB->ExecWriteSQL(1, QStringLiteral("delete from MailRuleView where idRule=:P0"), idRule, InTransaction);
  if (const int i = IndexOfRule(idRule); i >= 0) FItems.erase(FItems.begin() + i);
}

// Replaces the whole list with the remaining rows and closes the query. The rules come without
// conditions and actions, and ApplyToMessage refuses a rule without conditions, so LoadCondActions
// has to follow before rules can match.
void TMailRuleList::LoadRows(TSQL& SQL) {
  Clear();
  while (!SQL.Eof()) {
    auto r = std::make_unique<TMailRule>(this);
    r->ReadRow(SQL);
    FItems.push_back(std::move(r));
    SQL.Next();
  }
  SQL.Close();
}

// The order matters beyond display: messages are tried against the rules in list order, and the
// first rule that applies ends the processing.
void TMailRuleList::LoadAll() {
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select %1 from MailRuleView order by RuleIndex").arg(QLatin1String(LoadFields)));
  LoadRows(*q);
}

void TMailRuleList::LoadEnabled() {
  TSQLRef q = FDB->ExecReadSQL(
      QStringLiteral("select %1 from MailRuleView where Enabled>0 order by RuleIndex").arg(QLatin1String(LoadFields)));
  LoadRows(*q);
}

// Takes ids separated by commas and ignores parts that are not numbers: "5, x,7" loads the rules 5
// and 7. An empty text returns early and leaves the list as it was, while a text without any
// number empties it.
void TMailRuleList::Load(const QString& ID) {
  if (ID.isEmpty()) return;
  // Only numbers reach the statement text; batches keep each "in" list short.
  std::vector<int32_t> ids;
  for (const QString& s : ID.split(u',')) {
    bool ok = false;
    const int32_t v = s.trimmed().toInt(&ok);
    if (ok) ids.push_back(v);
  }
  Clear();
  std::vector<std::unique_ptr<TMailRule>> rules;
  // 2500 ids make three queries, of 1000, 1000 and 500 ids.
  for (size_t start = 0; start < ids.size(); start += IdBatch) {
    const size_t n = std::min<size_t>(IdBatch, ids.size() - start);
    TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select %1 from MailRuleView where idRule in(%2) order by RuleIndex")
                                     .arg(QLatin1String(LoadFields), JoinIDs(ids, start, n)));
    // LoadRows clears FItems at its start, so the rules of each batch have to be moved out before
    // the next one is read.
    LoadRows(*q);
    for (auto& r : FItems) rules.push_back(std::move(r));
    // Drops the null pointers left behind by the moves.
    FItems.clear();
  }
  // One ordered query per batch: merge the batches into one RuleIndex order.
  std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) { return a->FIndex < b->FIndex; });
  FItems = std::move(rules);
}

void TMailRuleList::LoadCondActions() {
  std::vector<TMailRule*> all;
  all.reserve(FItems.size());
  for (auto& r : FItems) all.push_back(r.get());
  // Reads both tables whole; rows of rules that are not in the list are passed over.
  LoadCondActionsOf(all, false);
}

void TMailRuleList::LoadCondActions(const std::vector<TMailRule*>& Rules) {
  // The rows of a few rules are picked by the server; for many, one "in" list per batch would
  // scan the tables (no index on the rule id) once a batch, so the whole tables are read once.
  LoadCondActionsOf(Rules, Rules.size() <= static_cast<size_t>(IdBatch));
}

// A light load for comparing rules by id and change time. The other fields are not read until
// LoadDetails is called for the rules that need them.
void TMailRuleList::LoadChangeTimes() {
  Clear();
  struct TRow {
    int32_t ID;
    TDateTime LastChanged;
    int32_t Index;
  };
  std::vector<TRow> rows;
  bool ordered = true;
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select idRule,LastChanged,RuleIndex from MailRuleView"));
  while (!q->Eof()) {
    // A rule without an index has no certain place in the order, so the sorting is then left to
    // LoadAll.
    if (q->Field(2).IsNull()) ordered = false;
    rows.push_back({q->Field(0).AsInteger(), q->Field(1).AsDateTime(), q->Field(2).AsInteger()});
    q->Next();
  }
  q->Close();
  // The rows in table order, put in RuleIndex order here: the engine's sort would take longer
  // than the read. While every index is set and no two are equal, that is LoadAll's order.
  // Else LoadAll itself: the engine puts equal indexes in an order of its own, which depends
  // on the columns read.
  if (ordered) {
    std::sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.Index < b.Index; });
    // After sorting, equal indexes are neighbours, so comparing pairs is enough. The indexes
    // 0,1,1,2 stop the loop at the second 1 and lead to LoadAll.
    for (size_t i = 1; i < rows.size() && ordered; ++i) ordered = rows[i - 1].Index != rows[i].Index;
  }
  if (!ordered) {
    // On this path the rules arrive with all their row fields filled, so callers must not take an
    // empty name as the sign of a light load.
    LoadAll();
    return;
  }
  FItems.reserve(rows.size());
  for (const TRow& row : rows) {
    auto r = std::make_unique<TMailRule>(this);
    r->FidRule = row.ID;
    r->FLastChanged = row.LastChanged;
    FItems.push_back(std::move(r));
  }
}

// Completes rules in place, typically after LoadChangeTimes. Rules may repeat an id, and each
// entry is then filled. A rule whose row is gone keeps the values it had.
void TMailRuleList::LoadDetails(const std::vector<TMailRule*>& Rules) {
  if (Rules.empty()) return;
  std::unordered_map<int32_t, std::vector<TMailRule*>> byId;
  byId.reserve(Rules.size());
  for (TMailRule* r : Rules) byId[r->FidRule].push_back(r);
  // As for the conditions and actions: an "in" list for a few rules, the whole table for many.
  QString where;
  // Above the limit the filter stays empty, and rows that nobody asked for are dropped at the map
  // lookup.
  if (Rules.size() <= static_cast<size_t>(IdBatch)) {
    std::vector<int32_t> ids;
    ids.reserve(Rules.size());
    for (const TMailRule* r : Rules) ids.push_back(r->FidRule);
    where = RuleIdFilter(std::move(ids));
  }
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select idRule,Name,Enabled,ApplyAll,RuleIndex from MailRuleView") + where);
  while (!q->Eof()) {
    if (auto it = byId.find(q->Field(0).AsInteger()); it != byId.end())
      for (TMailRule* r : it->second) r->ReadDetails(*q, 1);
    q->Next();
  }
  q->Close();
}

// Each target pairs the id of a source rule with the rule that takes its entries. The entries are
// added to what the taking rule already holds, and they stay in memory until StoreCondActions
// writes them.
void TMailRuleList::CopyCondActions(const std::vector<std::pair<int32_t, TMailRule*>>& Targets,
                                    const std::function<int32_t(int32_t)>& Folder) {
  if (Targets.empty()) return;
  // The rows are read straight into the taking rules: the source rules never hold them. The
  // entries sorted by id (stably: a rule id taken twice fills its rules in the given order)
  // are the lookup, without a node per rule.
  std::vector<std::pair<int32_t, TMailRule*>> byId(Targets);
  std::stable_sort(byId.begin(), byId.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto targets = [&](int32_t id, auto&& fn) {
    // Finds the first entry with the id and walks on while the id stays equal. With the ids
    // 3,5,5,9 a row of rule 5 reaches both middle entries; a row of rule 4 also lands on the first
    // 5, but the loop ends at once.
    auto it = std::lower_bound(byId.begin(), byId.end(), id, [](const auto& e, int32_t v) { return e.first < v; });
    for (; it != byId.end() && it->first == id; ++it) fn(it->second);
  };
  QString where;
  if (Targets.size() <= static_cast<size_t>(IdBatch)) {
    std::vector<int32_t> ids;
    ids.reserve(Targets.size());
    for (const auto& e : Targets) ids.push_back(e.first);
    where = RuleIdFilter(std::move(ids));
  }
  // The condition id is left out on purpose of copying: each copy keeps the id drawn by its
  // constructor instead of sharing the source's.
  TSQLRef q = FDB->ExecReadSQL(QStringLiteral("select idRule,Field,NCheck,Text from MailRuleConditionView") + where);
  while (!q->Eof()) {
    targets(q->Field(0).AsInteger(), [&](TMailRule* r) {
      TMailRuleCondition* c = r->AddNewCondition();
      c->Field = q->Field(1).AsInteger();
      c->Check = q->Field(2).AsInteger();
      c->Text = q->Field(3).AsString();
    });
    q->Next();
  }
  q->Close();
  q = FDB->ExecReadSQL(QStringLiteral("select idRule,NAction,idFolder,Text from MailRuleActionView") + where);
  while (!q->Eof()) {
    targets(q->Field(0).AsInteger(), [&](TMailRule* r) {
      TMailRuleAction* a = r->AddNewAction();
      ReadAction(*a, *q, 1);
      // Translates the source's folder id for the taking rule. It runs for every copied action,
      // whatever its kind, so Folder must also cope with 0, which the move and copy actions treat
      // as no folder.
      a->idFolder = Folder(a->idFolder);
    });
    q->Next();
  }
  q->Close();
}

// Filter limits the queries to the given rules; without it the tables are read whole. Either way
// the result is the same, since rows of other rules find no target.
void TMailRuleList::LoadCondActionsOf(const std::vector<TMailRule*>& Rules, bool Filter) {
  if (Rules.empty()) return;
  // One query per table, distributed by rule id in row order: the same rows in the same order
  // as a query per rule. A rule id held twice gets the rows in every entry, as a load per rule
  // would give them.
  std::unordered_map<int32_t, std::vector<TMailRule*>> byId;
  byId.reserve(Rules.size());
  for (TMailRule* r : Rules) {
    std::vector<TMailRule*>& entries = byId[r->FidRule];
    // The same pointer given twice is entered once, or each row would be added to that rule twice.
    if (std::find(entries.begin(), entries.end(), r) != entries.end()) continue;
    // Clearing happens here, not when rows arrive, so a rule that has no rows left ends up empty
    // and does not keep old entries.
    r->FConditions.clear();
    r->FActions.clear();
    entries.push_back(r);
  }
  QString where;
  if (Filter) {
    std::vector<int32_t> ids;
    ids.reserve(byId.size());
    for (const auto& [id, entries] : byId) ids.push_back(id);
    where = RuleIdFilter(std::move(ids));
  }
  auto targets = [&](int32_t id, auto&& fn) {
    if (auto it = byId.find(id); it != byId.end())
      for (TMailRule* r : it->second) fn(r);
  };
  TSQLRef q =
      FDB->ExecReadSQL(QStringLiteral("select idRule,idCondition,Field,NCheck,Text from MailRuleConditionView") + where);
  while (!q->Eof()) {
    // Column 0 is the rule id used for the lookup, so the condition starts at column 1.
    targets(q->Field(0).AsInteger(), [&](TMailRule* r) { ReadCondition(*r->AddNewCondition(), *q, 1); });
    q->Next();
  }
  q->Close();
  q = FDB->ExecReadSQL(QStringLiteral("select idRule,NAction,idFolder,Text from MailRuleActionView") + where);
  while (!q->Eof()) {
    targets(q->Field(0).AsInteger(), [&](TMailRule* r) { ReadAction(*r->AddNewAction(), *q, 1); });
    q->Next();
  }
  q->Close();
}

// Puts all rules into one transaction, so each rule is told that it is already inside one. Rules
// without changes are skipped by their own Store.
void TMailRuleList::Store(bool InTransaction) {
  if (FItems.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  for (auto& r : FItems) r->Store(true);
  if (!InTransaction) FDB->CommitTransaction(1);
}

void TMailRuleList::StoreCondActions(bool InTransaction) {
  std::vector<TMailRule*> all;
  all.reserve(FItems.size());
  for (auto& r : FItems) all.push_back(r.get());
  StoreCondActions(all, InTransaction);
}

// Replaces the stored conditions and actions of the given rules with those in memory. A rule whose
// entries were never loaded would lose its rows here, so load them before storing.
void TMailRuleList::StoreCondActions(const std::vector<TMailRule*>& Rules, bool InTransaction) {
  if (Rules.empty()) return;
  if (!InTransaction) FDB->StartTransaction(1);
  // The old rows of all rules go in batched deletes, then every rule writes its rows.
  std::vector<int32_t> ids;
  ids.reserve(Rules.size());
  for (TMailRule* r : Rules) ids.push_back(r->FidRule);
  for (size_t start = 0; start < ids.size(); start += IdBatch) {
    const QString in = JoinIDs(ids, start, std::min<size_t>(IdBatch, ids.size() - start));
    FDB->ExecSQLStrings(1,
                        QStringLiteral("delete from MailRuleConditionView where idRule in(%1);"
                                       "delete from MailRuleActionView where idRule in(%1)")
                            .arg(in),
                        true, false);
  }
  // A rule id held twice writes its rows once, from its last entry (as rule-by-rule rewrites
  // would leave them); a rule named twice in Rules writes them once too.
  std::unordered_map<int32_t, TMailRule*> last;
  // Later entries overwrite earlier ones, which leaves the last rule for each id.
  for (TMailRule* r : Rules) last[r->FidRule] = r;
  for (TMailRule* r : Rules) {
    auto it = last.find(r->FidRule);
    // Take A, B, B, where A and B both hold id 7: A is passed over because B is the last, the
    // first B writes, and the second B finds its id already erased.
    if (it == last.end() || it->second != r) continue;
    r->InsertCondActions(*FDB);
    last.erase(it);
  }
  if (!InTransaction) FDB->CommitTransaction(1);
}

void TMailRuleList::StoreToStream(QIODevice& Stream) const {
  WriteInt32(Stream, Count());
  for (const auto& r : FItems) r->StoreToStream(Stream);
}

// Adds the rules to those already in the list. Conditions and actions reach the database at once,
// each rule in a transaction of its own, while the rule rows wait for a later Store.
void TMailRuleList::LoadFromStream(QIODevice& Stream, bool NewIDs) {
  for (int32_t n = ReadInt32(Stream); n > 0; --n) {
    auto r = std::make_unique<TMailRule>(this);
    // Taken before the move, which leaves r empty.
    TMailRule* rule = r.get();
    FItems.push_back(std::move(r));
    rule->LoadFromStream(Stream, NewIDs);
    if (NewIDs)
      rule->FidRule = FreeRuleID(rule->FidRule);
    else if (FDB)
      FDB->TakenIDs(QStringLiteral("MailRuleView"), QStringLiteral("idRule")).Claim(rule->FidRule);
    // Must come after the id is settled, because the rows are written under FidRule.
    rule->StoreCondActions(false);
    // Without this flag Store would skip the rule, and its conditions and actions would stay in
    // the tables without a rule row.
    rule->FModified = true;
  }
}

// The accounts are loaded on the first call and then reused, so later calls do not query again.
// The list of rules keeps ownership.
TMailAccountList& TMailRuleList::MailAccounts() {
  if (!FMailAccounts) {
    FMailAccounts = std::make_unique<TMailAccountList>(FDB);
    FMailAccounts->LoadAll();
  }
  return *FMailAccounts;
}
