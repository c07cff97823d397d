#include "sync/Sync.h"

#include "database/Data.h"
#include "database/NamedParams.h"
#include "foundation/LangStr.h"
#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "foundation/StatusFrm.h"
#include "model/config/Users.h"
#include "platform/ui/Frontend.h"
#include "sync/SyncKinds.h"

void CheckCancel() {
  if (StatusCancel()) throw ESyncCancelled();
}

void CommitWithPairs(TDB& DB1, TDB& DB2, const TSyncInfoList& Pairs) {
  TDB& pairs = Pairs.DB() == &DB2 ? DB2 : DB1;
  TDB& other = &pairs == &DB1 ? DB2 : DB1;
  other.CommitTransaction(1);
  pairs.CommitTransaction(1);
}

void CheckCancelBetweenSteps() {
  // A cancel reaches the run's status when the frontend takes its events, which the progress
  // calls do; a step that shows no progress for a while (the last part of a kind, the links)
  // would otherwise let one that came meanwhile pass this point unseen.
  if (IsMainThread()) {
    TFrontend& ui = Frontend();
    if (ui.StatusShown()) ui.ProcessMessages();
  }
  CheckCancel();
}

// --- the run's state -----------------------------------------------------------------------

TSyncRun::TSyncRun(TDB& First, TDB& Second, uint8_t ADirection, int32_t ASyncItems, bool AAllowDelete,
                   TSyncType ASyncType)
    : DB1(First),
      DB2(Second),
      Direction(ADirection),
      SyncItems(ASyncItems),
      AllowDelete(AAllowDelete),
      SyncType(ASyncType),
      Users1(std::make_unique<TUserList>(&First)),
      Users2(std::make_unique<TUserList>(&Second)) {}

TSyncRun::~TSyncRun() = default;

void TSyncRun::BuildAccessMaps() {
  Access1To2 = TAccessMap(*Users1, *Users2);
  Access2To1 = TAccessMap(*Users2, *Users1);
}

TSyncInfoList& TSyncRun::Pairs(int32_t Kind) {
  auto& slot = FPairs[Kind];
  if (!slot) slot = GetSyncInfo(Kind, DB1, DB2, SyncType);
  return *slot;
}

TSyncInfoList* TSyncRun::LoadedPairs(int32_t Kind) const {
  auto it = FPairs.find(Kind);
  return it == FPairs.end() ? nullptr : it->second.get();
}

void TSyncRun::FreePairs(int32_t Kind) { FPairs.erase(Kind); }

// --- pairs -----------------------------------------------------------------------------------

std::unique_ptr<TSyncInfoList> GetSyncInfo(int32_t Kind, TDB& First, TDB& Second, TSyncType SyncType) {
  // A failure to read propagates: the run must never go on with a list it could not read,
  // as every record would then look unpaired and be copied again.
  // Wherever the list is stored and in whichever order earlier runs were given the two
  // databases, idLocalRecord holds the first database's ids in memory.
  auto list = std::make_unique<TSyncInfoList>(&First, SyncType);
  list->SetOrientation(First.idDB(), Second.idDB());
  list->Load(Second.idDB(), Kind);
  if (list->Count() > 0) return list;
  list = std::make_unique<TSyncInfoList>(&Second, SyncType);
  list->SetOrientation(First.idDB(), Second.idDB());
  list->Load(First.idDB(), Kind);
  return list;
}

int64_t GetID(const TSyncInfoList* Pairs, bool Local, int64_t ID) {
  if (ID == 0 || !Pairs) return ID;
  const int i = Pairs->IndexOfSyncInfo(ID, Local);
  if (i < 0) return 0;
  TSyncInfo* p = Pairs->Get(i);
  return Local ? p->idRecord() : p->idLocalRecord();
}

int64_t PartnerID(const TSyncInfoList& Pairs, int64_t ID, int64_t Default) {
  int64_t partner = 0;
  return Pairs.FindID(ID, partner, false) ? partner : Default;
}

// --- named parameters and tag colours --------------------------------------------------------

void CopyParam(TSyncRun& Run, const QString& Name) {
  if (Run.Direction == sdToSecond)
    StoreParam(Run.DB2, Name, LoadParam(Run.DB1, Name));
  else if (Run.Direction == sdToFirst)
    StoreParam(Run.DB1, Name, LoadParam(Run.DB2, Name));
}

// --- the run ---------------------------------------------------------------------------------

namespace {

/// Gives DB the identity ID in place of Shared; false when this user may not (only the
/// administrator changes a database's identity). A database whose administrator has not
/// opened it since has the procedure of one argument, or none and takes the update.
bool TakeNewIdentity(TDB& DB, int32_t ID, int32_t Shared) {
  try {
    DB.StartTransaction(1);
    TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("execute procedure SETDBID(:P0,:P1)"));
    q->Params(0).SetInt64(ID);
    q->Params(1).SetInt64(Shared);
    q->ExecQuery();
    DB.CommitTransaction(1);
    return true;
  } catch (const EDatabaseError&) {
    DB.RollbackTransaction(1);
  }
  try {
    DB.ExecWriteSQL(1, QStringLiteral("execute procedure SETDBID(:P0)"), ID, false);
    return true;
  } catch (const EDatabaseError&) {
    DB.RollbackTransaction(1);
  }
  try {
    DB.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), ID, false);
    return true;
  } catch (const EDatabaseError&) {
    DB.RollbackTransaction(1);
  }
  return false;
}

/// One file copied from the other: the pairs between the two are meaningless (each record
/// would be paired with itself), so they go, and the first database takes a new identity;
/// when its user is not its administrator, the second one does. A run whose user administers
/// neither stops before it changes anything.
void SeparateCopiedDatabase(TSyncRun& Run) {
  const int32_t shared = Run.DB1.idDB();
  if (shared != Run.DB2.idDB()) return;
  int32_t id;
  do id = CreateID(1);
  while (id == shared);
  TDB* renamed = &Run.DB1;
  if (!TakeNewIdentity(Run.DB1, id, shared)) {
    renamed = &Run.DB2;
    if (!TakeNewIdentity(Run.DB2, id, shared))
      throw EQIROError(QStringLiteral("The two databases have the same identity: one is a copy of the other. Only the "
                                      "administrator of one of them may give it a new identity; the administrator "
                                      "should run this synchronization once."));
  }
  const QString sql = QStringLiteral("delete from SyncInfoView where SyncType=%1 and idDevice=%2")
                          .arg(static_cast<int>(Run.SyncType))
                          .arg(shared);
  Run.DB1.ExecWriteSQL(1, sql, false);
  Run.DB2.ExecWriteSQL(1, sql, false);
  // The renamed database's pairs with other databases that name it as the owner of their
  // idLocalRecord column follow it to its new identity.
  renamed->ExecWriteSQL(1, QStringLiteral("update SyncInfoView set Hash=%1 where SyncType=%2 and Hash=%3")
                               .arg(id)
                               .arg(static_cast<int>(Run.SyncType))
                               .arg(shared),
                        false);
  renamed->SetidDB(id);
}

void RunKinds(TSyncRun& Run) {
  const int32_t items = Run.SyncItems;
  SeparateCopiedDatabase(Run);

  AutoSyncUsers(Run);
  if (items & siCategoryKinds) AutoSyncCategories(Run);

  // No caller of a run filters the settings and accounts out: they always run.
  AutoSyncThreadParams(Run);
  AutoSyncAccounts(Run);

  if (items & siMail) {
    Run.Pairs(skMailAccounts);
    Run.Pairs(skMessages);
    AutoSyncMessages(Run);
    CopyParam(Run, QStringLiteral("SpamFilterMessages"));
    CopyParam(Run, QStringLiteral("SpamFilterWords"));
    CheckCancelBetweenSteps();
  }

  if (items & siContacts) {
    Run.Pairs(skContacts);
    AutoSyncContacts(Run, 0);
    if (items & siMail) {
      Run.Pairs(skCollectedContacts);
      AutoSyncContacts(Run, 1);
      Run.FreePairs(skCollectedContacts);
    }
    CheckCancelBetweenSteps();
  }

  if (items & siNotes) {
    for (int32_t k : {skNotes, skNoteTabs, skNoteIcons, skAnchors}) Run.Pairs(k);
    AutoSyncNoteIcons(Run);
    AutoSyncNotes(Run);
    CopyParam(Run, QStringLiteral("NoteStickSleepFor"));
    CheckCancelBetweenSteps();
  }

  if (items & (siTasks | siToDos)) {
    Run.Pairs(skContacts);
    if (items & siTasks) {
      Run.Pairs(skTasks);
      AutoSyncTasks(Run);
      CheckCancelBetweenSteps();
    }
    if (items & siToDos) {
      // Follow-ups of to-dos point at messages, also when mail is not synchronized.
      Run.Pairs(skMessages);
      Run.Pairs(skToDos);
      AutoSyncToDos(Run);
      CheckCancelBetweenSteps();
    }
    CopyParam(Run, QStringLiteral("Locations"));
  }

  if (items & siPassEntries) {
    Run.Pairs(skPassEntries);
    Run.Pairs(skPassGroups);
    if (!(items & siNotes)) {
      // Entries and groups show note icons.
      Run.Pairs(skNoteIcons);
      AutoSyncNoteIcons(Run);
    }
    AutoSyncPassEntries(Run);
    CheckCancelBetweenSteps();
  }

  // The links, templates, keys and settings below are written too and show no progress: a
  // cancel that came before stops the run first.
  CheckCancelBetweenSteps();
  SyncLinks(Run);
  CheckCancelBetweenSteps();

  Run.Pairs(skCategories);
  AutoSyncTemplates(Run);
  AutoSyncPGPKeys(Run);
  CheckCancelBetweenSteps();
  CopyParam(Run, QStringLiteral("OfflineMode"));
  CopyParam(Run, QStringLiteral("Tags"));
  CopyParam(Run, QStringLiteral("TagsShortcuts"));
  SyncTagColors(Run);
}

}  // namespace

// --- the hold on both databases ----------------------------------------------------------------

namespace {

/// The session variable that marks a connection whose run holds the database.
const QString kHoldVariable = QStringLiteral("QIRO_SYNC_RUN");

/// Runs one statement in a short transaction of its own on the hold's connection.
int64_t HoldStatement(TDB& DB, const QString& SQL) {
  TFbTransaction tr(&DB.DB());
  tr.Params() = QStringList{QStringLiteral("read"), QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                            QStringLiteral("nowait")};
  tr.StartTransaction();
  TFbSQL q(&DB.DB(), &tr);
  q.SetSQL(SQL);
  q.ExecQuery();
  const int64_t result = q.Eof() ? 0 : q.Field(0).AsInt64();
  q.Close();
  tr.Commit();
  return result;
}

}  // namespace

TSyncHold::TSyncHold(TDB& DB) : FDB(DB) {
  // The run's connection carries a session variable, and a run is refused while another
  // connection carries it: the engine's monitoring shows every connection of the same login
  // (and, to the administrator, all of them), from this process or another, and forgets a
  // connection as soon as it ends, also when its process dies. Nothing is written to the
  // database, so no schema or right beyond a connection's own is needed. The variable is set
  // before the others are looked at: two runs starting at the same moment refuse each other
  // rather than both going ahead.
  HoldStatement(DB, QStringLiteral("select rdb$set_context('USER_SESSION','%1','1') from rdb$database").arg(kHoldVariable));
  FSet = true;
  const int64_t others = HoldStatement(
      DB, QStringLiteral("select count(*) from mon$context_variables where mon$variable_name='%1' and "
                         "mon$attachment_id<>current_connection and mon$transaction_id is null")
              .arg(kHoldVariable));
  if (others > 0) {
    Release();
    throw ESyncHeld(SafeFormat(GetLangStr(1037), {DB.DatabaseName()}));
  }
}

TSyncHold::~TSyncHold() { Release(); }

void TSyncHold::Release() {
  if (!FSet) return;
  FSet = false;
  try {
    if (FDB.Connected())
      HoldStatement(FDB, QStringLiteral("select rdb$set_context('USER_SESSION','%1',null) from rdb$database").arg(kHoldVariable));
  } catch (const EDatabaseError&) {
  }
}

bool Synchronization(TDB& First, TDB& Second, uint8_t Direction, int32_t SyncItems, bool AllowDelete,
                     TSyncType SyncType) {
  // Both databases are held for the whole run, so that a second run started meanwhile on either
  // of them is refused instead of copying the same records again beside this run's copies.
  TSyncHold hold1(First);
  TSyncHold hold2(Second);
  TSyncRun run(First, Second, Direction, SyncItems, AllowDelete, SyncType);
  try {
    RunKinds(run);
  } catch (const ESyncCancelled&) {
    return false;
  }
  return true;
}
