// The item frame, the pair table, links, named parameters and attachments on real embedded
// databases, each test once without and once with a data password.
#include <gtest/gtest.h>

#include <zlib.h>

#include <QBuffer>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "TestKind.h"
#include "database/UserRights.h"
#include "database/WriteFaults.h"
#include "model/core/Attachments.h"
#include "model/core/CompressedBlob.h"
#include "model/core/ItemInfoList.h"
#include "model/core/LinkLists.h"
#include "model/core/Links.h"
#include "model/core/NamedParams.h"
#include "foundation/Random.h"
#include "foundation/StatusFrm.h"
#include "model/core/SyncInfo.h"
#include "support/TestSupport.h"

namespace {
class ModelDB : public TTempDirTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FFile = CopyTemplateDatabase(TempPath(QStringLiteral("m.qiro")));
    FDB = Open();
    CreateTestNoteTree(*FDB);
  }
  TDB* Open() {
    FOpened.push_back(OpenTestDB(FFile));
    TDB* db = FOpened.back().get();
    if (GetParam()) db->SetPassword(QByteArrayLiteral("data password"), craRijndael_128);
    db->Rights() = TUserRights{-1, -1, true, false, false, false};  // every right
    return db;
  }
  // Raw bytes of a column as stored (no cipher, no decompression).
  QByteArray RawBlob(const QString& sql, int64_t id) {
    auto raw = OpenTestDB(FFile);
    auto q = raw->PrepareReadSQL(sql);
    q->Params(0).SetInt64(id);
    q->ExecQuery();
    QByteArray b = q->Eof() || q->Field(0).IsNull() ? QByteArray() : q->Field(0).AsBlob();
    q->Close();
    return b;
  }
  QString FFile;
  TDB* FDB = nullptr;
  std::vector<std::unique_ptr<TDB>> FOpened;
};

TDateTime Ms(int y, int mo, int d, int h, int mi, int s, int ms) { return EncodeDateTime(y, mo, d, h, mi, s, ms); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(Password, ModelDB, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; });

// Insert, reload, update and the per-user row go through the one Store frame; LastChanged
// survives to the millisecond.
TEST_P(ModelDB, ItemRoundTripThroughTheStoreFrame) {
  TTestNoteList list(FDB);
  TTestNote* n = list.AddNew();
  EXPECT_EQ(GetItemType(n->idItem()), itNote);
  n->SetTitle(QStringLiteral("Grüße"));
  n->SetTags(QStringLiteral("a; b c"));
  n->SetLastChanged(Ms(2024, 5, 6, 7, 8, 9, 123));
  n->SetCreated(Ms(2023, 1, 2, 3, 4, 5, 999));
  n->SetIndex(7);
  EXPECT_FALSE(n->IsStored());
  n->Store(false);
  EXPECT_FALSE(n->Modified());
  EXPECT_FALSE(n->UserDataModified());
  EXPECT_TRUE(n->IsStored());

  TTestNoteList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  TTestNote* r = again[0];
  EXPECT_EQ(r->idItem(), n->idItem());
  EXPECT_EQ(r->Subject(), QStringLiteral("Grüße"));
  EXPECT_EQ(r->StoredTags(), QStringLiteral("a,b,c"));
  EXPECT_EQ(r->Tags(), QStringLiteral("a, b, c"));
  EXPECT_EQ(r->LastChanged(), Ms(2024, 5, 6, 7, 8, 9, 123));
  EXPECT_EQ(r->Created(), Ms(2023, 1, 2, 3, 4, 5, 999));
  EXPECT_EQ(r->Index(), 7);
  EXPECT_EQ(r->Access(), ~uint64_t(0));
  EXPECT_FALSE(r->Modified());

  // Update of the main row and of the existing per-user row.
  r->SetTitle(QStringLiteral("second"));
  r->SetIndex(3);
  r->Store(false);
  TTestNoteList third(Open());
  third.LoadAll();
  ASSERT_EQ(third.Count(), 1);
  EXPECT_EQ(third[0]->Subject(), QStringLiteral("second"));
  EXPECT_EQ(third[0]->Index(), 3);
  // Loading by ids finds the same item; an unknown id is skipped.
  TTestNoteList byId(FDB);
  byId.Load(QString::number(n->idItem()) + QStringLiteral(",12345"));
  ASSERT_EQ(byId.Count(), 1);
  EXPECT_EQ(byId[0]->Subject(), QStringLiteral("second"));
}

// Items made for rows take their ids from the rows: a load draws no id. A new item made while
// a list reads rows is still a new one: a fresh id of its kind, its place after the others.
TEST_P(ModelDB, LoadsDrawNoIdsAndNewItemsAmongRowsAreNew) {
  TTestNoteList list(FDB);
  for (const char* title : {"a", "b", "c"}) {
    TTestNote* n = list.AddNew();
    n->SetTitle(QLatin1String(title));
    n->Store(false);
  }
  const uint64_t state = 0x5eed;
  SetRandom64State(state);
  TTestNoteList loaded(FDB);
  loaded.LoadAll();
  loaded.Load(QString::number(list[1]->idItem()));
  ASSERT_EQ(loaded.Count(), 4);
  EXPECT_EQ(Random64State(), state);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded[i]->idItem(), list[i]->idItem()) << i;
    EXPECT_EQ(loaded[i]->Subject(), list[i]->Subject()) << i;
    EXPECT_EQ(loaded[i]->idEditor(), list[i]->idEditor()) << i;
    EXPECT_FALSE(loaded[i]->Modified()) << i;
    EXPECT_FALSE(loaded[i]->UserDataModified()) << i;
  }
  EXPECT_EQ(loaded[3]->idItem(), list[1]->idItem());

  TQIROItemList::TRowsScope rows(loaded);
  TTestNote* made = loaded.AddNew();
  EXPECT_NE(Random64State(), state);
  EXPECT_EQ(GetItemType(made->idItem()), itNote);
  EXPECT_EQ(loaded.FindItem(made->idItem()), made);
  EXPECT_EQ(made->Index(), 4);
  EXPECT_TRUE(made->UserDataModified());
  EXPECT_TRUE(made->Modified());
}

// Change times of many items, at every part of the second, read back to the millisecond;
// loading more ids than one "in" list may hold keeps the order of the ids.
TEST_P(ModelDB, LastChangedKeepsItsMillisecondsOverBatchedLoads) {
  TTestNoteList list(FDB);
  std::mt19937 rng(11);
  const int count = 1600;
  FDB->StartTransaction(1);
  for (int i = 0; i < count; ++i) {
    const int ms = i < 10 ? 995 + i % 5 - (i / 5) * 990 : static_cast<int>(rng() % 1000);
    const TDateTime t = Ms(1990 + static_cast<int>(rng() % 60), 1 + static_cast<int>(rng() % 12),
                           1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24),
                           static_cast<int>(rng() % 60), static_cast<int>(rng() % 60), ms);
    TTestNote* n = list.AddNew();
    n->SetLastChanged(t);
    n->SetCreated(t);
    n->Store(true);
  }
  FDB->CommitTransaction(1);
  QStringList ids;
  for (int i = count - 1; i >= 0; --i) ids << QString::number(list[i]->idItem());
  ids.insert(700, QStringLiteral("12345"));    // no such item
  ids << QString::number(list[5]->idItem());  // read once
  TTestNoteList again(Open());
  again.Load(ids.join(u','));
  ASSERT_EQ(again.Count(), count);
  for (int i = 0; i < count; ++i) {
    TTestNote* want = list[count - 1 - i];
    TTestNote* r = again[i];
    ASSERT_EQ(r->idItem(), want->idItem()) << i;
    EXPECT_EQ(r->LastChanged(), want->LastChanged()) << i;
    EXPECT_EQ(r->Created(), want->Created()) << i;
  }
}

// Trash writes each item's path, children first; deleting removes the row.
TEST_P(ModelDB, TrashWithPathAndDelete) {
  TTestNoteList list(FDB);
  TTestNote* top = list.AddNew();
  top->SetTitle(QStringLiteral("Top"));
  TTestNote* mid = list.AddNew();
  mid->SetTitle(QStringLiteral("Mid"));
  mid->SetidParent(top->idItem());
  TTestNote* leaf = list.AddNew();
  leaf->SetTitle(QStringLiteral("Leaf"));
  leaf->SetidParent(mid->idItem());
  TTestNote* other = list.AddNew();
  other->SetTitle(QStringLiteral("Other"));
  for (int i = 0; i < list.Count(); ++i) list[i]->Store(false);
  EXPECT_EQ(leaf->Path(), QStringLiteral("\\Top\\Mid\\"));
  EXPECT_EQ(leaf->Level(), 2);
  const int64_t topId = top->idItem(), midId = mid->idItem(), leafId = leaf->idItem(), otherId = other->idItem();

  list.DeleteItem(top, true, false);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindItem(midId), nullptr);
  auto path = [&](int64_t id) {
    return FDB->ReadFieldAsString(QStringLiteral("select Path from NoteEditView where idNote=:P0"), id);
  };
  auto status = [&](int64_t id) {
    return FDB->ReadFieldAsInteger(QStringLiteral("select Status from NoteEditView where idNote=:P0"), id);
  };
  EXPECT_EQ(status(topId), 1);
  EXPECT_EQ(status(leafId), 1);
  if (!GetParam()) {  // Path is a text column, enciphered with a data password
    EXPECT_EQ(path(topId), QStringLiteral("\\"));
    EXPECT_EQ(path(midId), QStringLiteral("\\Top\\"));
    EXPECT_EQ(path(leafId), QStringLiteral("\\Top\\Mid\\"));
  }
  TTestNoteList live(FDB);
  live.LoadAll();
  ASSERT_EQ(live.Count(), 1);
  EXPECT_EQ(live[0]->idItem(), otherId);

  list.DeleteItems(QString::number(otherId), false, false);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(status(otherId), -1);
  EXPECT_THROW(list.DeleteItems(QStringLiteral("12x"), false, false), EQIROError);
  FDB->RollbackTransaction(1);
}

// A list holding the parent but not a higher ancestor: the path starts at the parent (whose own
// path is empty), and that is what the trash writes.
TEST_P(ModelDB, PathFromTheFirstMissingAncestor) {
  TTestNoteList list(FDB);
  TTestNote* top = list.AddNew();
  top->SetTitle(QStringLiteral("Top"));
  TTestNote* mid = list.AddNew();
  mid->SetTitle(QStringLiteral("Mid"));
  mid->SetidParent(top->idItem());
  TTestNote* leaf = list.AddNew();
  leaf->SetTitle(QStringLiteral("Leaf"));
  leaf->SetidParent(mid->idItem());
  for (int i = 0; i < list.Count(); ++i) list[i]->Store(false);
  const int64_t midId = mid->idItem(), leafId = leaf->idItem();

  TTestNoteList part(FDB);
  part.LoadByIDs({midId, leafId});
  ASSERT_EQ(part.Count(), 2);
  EXPECT_EQ(part.FindItem(midId)->Path(), QString());
  EXPECT_EQ(part.FindItem(leafId)->Path(), QStringLiteral("Mid\\"));
  part.DeleteItem(leafId, true, false);
  if (!GetParam()) {  // Path is a text column, enciphered with a data password
    EXPECT_EQ(FDB->ReadFieldAsString(QStringLiteral("select Path from NoteEditView where idNote=:P0"), leafId),
              QStringLiteral("Mid\\"));
  }
}

// A private row is skipped when private rows are not loaded; a read-only item ignores the
// setters under the change rule but still takes its tags.
TEST_P(ModelDB, PrivateAndReadOnlyItems) {
  TTestNoteList list(FDB);
  TTestNote* priv = list.AddNew();
  priv->SetTitle(QStringLiteral("private"));
  priv->SetStatus(isPrivate);
  EXPECT_EQ(priv->Status(), isPrivate);
  EXPECT_EQ(priv->WriteAccess(), ~uint64_t(0));  // the write mask stays
  priv->Store(false);
  TTestNote* pub = list.AddNew();
  pub->SetTitle(QStringLiteral("public"));
  pub->Store(false);

  TTestNoteList noPrivate(FDB);
  noPrivate.SetLoadPrivate(false);
  noPrivate.LoadAll();
  ASSERT_EQ(noPrivate.Count(), 1);
  EXPECT_EQ(noPrivate[0]->Subject(), QStringLiteral("public"));

  // The rights are those of the item's own database: another open database keeps its own.
  TDB* other = Open();
  TUserRights& rights = FDB->Rights();
  rights.WriteAccessMask = 0;
  rights.FullAccess = false;
  TTestNoteList ro(FDB), rw(other);
  ro.LoadAll();
  rw.LoadAll();
  ASSERT_EQ(ro.Count(), 2);
  TTestNote* item = ro[0];
  EXPECT_TRUE(item->ReadOnly());
  EXPECT_FALSE(rw[0]->ReadOnly());
  int events = 0;
  ro.Events().OnBeforeChange = [&](TQIROItem*) { ++events; };
  const TDateTime before = item->LastChanged();
  item->SetTitle(QStringLiteral("changed"));
  item->SetStatus(isPrivate);
  item->SetidParent(pub->idItem());
  EXPECT_EQ(events, 0);
  EXPECT_FALSE(item->Modified());
  EXPECT_EQ(item->LastChanged(), before);
  item->SetTags(QStringLiteral("x"));
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(item->Modified());
  // The editor of an item may change it even when its write mask is 0.
  item->SetStatusReadOnly(true);
  EXPECT_EQ(item->WriteAccess(), 0u);
  rights.WriteAccessMask = 2;
  item->FidEditor = FDB->UserID();
  EXPECT_FALSE(item->ReadOnly());
  item->FidEditor = FDB->UserID() + 1;
  EXPECT_TRUE(item->ReadOnly());
  // Read-only items are not deleted.
  ro.DeleteItem(item, false, false);
  EXPECT_EQ(ro.Count(), 2);
}

// The pair table stores, reloads and then answers every lookup as the plain scans would.
TEST_P(ModelDB, PairTableStoreReloadAndLookups) {
  TSyncInfoList pairs(FDB, stQIROSync);
  pairs.Load(77, 3);
  EXPECT_EQ(pairs.Count(), 0);
  std::mt19937_64 rng(5);
  // Local ids are unique within a pair list (the table's key); partner ids repeat.
  for (int i = 0; i < 300; ++i)
    pairs.Add(static_cast<int64_t>(rng() % 50), static_cast<int64_t>(i % 2 ? i : -i), static_cast<int32_t>(i),
              QStringLiteral("k%1").arg(rng() % 20));
  ShowStatus(QStringLiteral("pairs"), 0, false);
  pairs.Store(true, false);
  const TStatus* status = GetStatus(CurrentThreadID());
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->ProgressStep, 1);
  EXPECT_EQ(status->Pos, 599);  // the update pass ends at count + count - 1
  EXPECT_EQ(status->Max, 599);
  HideStatus();

  TSyncInfoList other(FDB, stQIROSync);
  other.Load(77, 4);
  EXPECT_EQ(other.Count(), 0);  // another kind number
  TSyncInfoList loaded(Open(), stQIROSync);
  loaded.Load(77, 3);
  ASSERT_EQ(loaded.Count(), 300);
  // The rows come back in any order: compare the lookups with scans of the loaded list.
  for (int64_t id = -300; id < 302; ++id) {
    int want = -1;
    for (int i = loaded.Count() - 1; i >= 0; --i)
      if (loaded[i]->idLocalRecord() == id) {
        want = i;
        break;
      }
    ASSERT_EQ(loaded.IndexOfSyncInfo(id, true), want);
    int64_t got = 0, wantId = 0;
    bool wantFound = false;
    for (int i = 0; i < loaded.Count() && !wantFound; ++i) {
      if (loaded[i]->idLocalRecord() == id) wantId = loaded[i]->idRecord(), wantFound = true;
      else if (loaded[i]->idRecord() == id) wantId = loaded[i]->idLocalRecord(), wantFound = true;
    }
    ASSERT_EQ(loaded.FindID(id, got, false), wantFound);
    if (wantFound) {
      ASSERT_EQ(got, wantId);
    }
  }
  const int k = loaded.IndexOfSyncInfo(QStringLiteral("k3"));
  ASSERT_GE(k, 0);
  EXPECT_EQ(loaded[k]->IDStr(), QStringLiteral("k3"));
  EXPECT_FALSE(loaded[0]->IsNew());
  EXPECT_FALSE(loaded[0]->Changed());

  // A changed record is updated; a deleted one is gone at once.
  TSyncInfo* s = loaded[0];
  const int64_t local = s->idLocalRecord();
  s->SetHash(-9);
  s->SetIDStr(QStringLiteral("changed"));
  loaded.Store(false, false);
  const int before = loaded.Count();
  loaded.Delete(QString::number(local), false);
  EXPECT_LT(loaded.Count(), before);
  TSyncInfoList after(FDB, stQIROSync);
  after.Load(77, 3);
  EXPECT_EQ(after.Count(), loaded.Count());
  EXPECT_EQ(after.IndexOfSyncInfo(local, true), -1);
  loaded.Delete(-1, false);  // ignored
  TSyncInfoList wipe(FDB, stQIROSync);
  wipe.Delete(77, 3);
  after.Load(77, 3);
  EXPECT_EQ(after.Count(), 0);
}

// Pair rows are written many to a statement: new and changed ones, rows stored the other way
// round among them, read back as the list held them; short batches write no extra rows.
TEST_P(ModelDB, PairRowsWrittenManyToAStatementReadBackAsHeld) {
  // Rows of two runs with the databases swapped: the second's come back turned round.
  TSyncInfoList a(FDB, stQIROSync), b(FDB, stQIROSync);
  a.SetOrientation(1, 2);
  b.SetOrientation(2, 1);
  a.Load(77, 5);
  b.Load(77, 5);
  for (int i = 1; i <= 100; ++i) a.Add(1000 + i, i, QStringLiteral("a%1").arg(i));
  for (int i = 1; i <= 30; ++i) b.Add(3000 + i, 2000 + i, QStringLiteral("b%1").arg(i));
  a.Store(false, false);
  b.Store(false, false);

  TSyncInfoList c(FDB, stQIROSync);
  c.SetOrientation(1, 2);
  c.Load(77, 5);
  ASSERT_EQ(c.Count(), 130);
  // Every second row changed, then new rows: the list's rows as they must read back.
  for (int i = 0; i < c.Count(); i += 2) {
    c[i]->SetidRecord(c[i]->idRecord() + 50000);
    c[i]->SetIDStr(QStringLiteral("changed %1").arg(i));
  }
  for (int i = 1; i <= 70; ++i) c.Add(6000 + i, 4000 + i, QStringLiteral("n%1").arg(i));
  const auto rows = [](const TSyncInfoList& l) {
    std::set<std::tuple<int64_t, int64_t, QString>> out;
    for (int i = 0; i < l.Count(); ++i) out.emplace(l[i]->idLocalRecord(), l[i]->idRecord(), l[i]->IDStr());
    return out;
  };
  const auto held = rows(c);
  c.Store(false, false);
  TSyncInfoList again(Open(), stQIROSync);
  again.SetOrientation(1, 2);
  again.Load(77, 5);
  EXPECT_EQ(rows(again), held);
  for (int i = 0; i < again.Count(); ++i) EXPECT_GT(again[i]->LastChanged().Value, 0.0);

  // Statements: one per StoreBatch rows for the new rows, as for the changed ones.
  TSyncInfoList d(FDB, stQIROSync);
  d.Load(77, 6);
  const int n = 2 * TSyncInfoList::StoreBatch + 3;
  for (int i = 0; i < n; ++i) d.Add(i, i + 1, QStringLiteral("d%1").arg(i));
  const int64_t statements = (n + TSyncInfoList::StoreBatch - 1) / TSyncInfoList::StoreBatch;
  TStatementCount before = StatementCount();
  d.Store(false, false);
  EXPECT_EQ((StatementCount() - before).Total(), statements);
  for (int i = 0; i < n; ++i) d[i]->SetHash(i + 7);
  before = StatementCount();
  d.Store(false, false);
  EXPECT_EQ((StatementCount() - before).Total(), statements);
  TSyncInfoList e(Open(), stQIROSync);
  e.Load(77, 6);
  ASSERT_EQ(e.Count(), n);
  for (int i = 0; i < n; ++i) {
    const int k = e.IndexOfSyncInfo(static_cast<int64_t>(i + 1), true);
    ASSERT_GE(k, 0);
    EXPECT_EQ(e[k]->idRecord(), i);
    EXPECT_EQ(e[k]->Hash(), i + 7);
    EXPECT_EQ(e[k]->IDStr(), QStringLiteral("d%1").arg(i));
  }
}

// Links into the owner's database are stored short, others in full; both read back whole.
TEST_P(ModelDB, LinksStoredShortOrFull) {
  TTestNoteList list(FDB);
  TTestNote* n = list.AddNew();
  n->SetTitle(QStringLiteral("linking"));
  const QString mine = GetItemLink(*FDB, itContact, 0, 42);
  const QString foreign = GetItemLink(QStringLiteral("D:\\Other.qiro"), itTask, 0, 7);
  const int64_t idMine = n->AddLink(mine);
  n->NonTextLinks().AddNew()->SetLink(foreign);
  EXPECT_EQ(n->AddLink(mine), idMine);  // found again, not added twice
  // A link whose text is contained in another one's is a link of its own.
  const QString prefix = GetItemLink(*FDB, itContact, 0, 4);
  EXPECT_NE(n->AddLink(prefix), idMine);
  EXPECT_EQ(n->AddLink(mine), idMine);
  n->Store(false);
  if (!GetParam()) {
    EXPECT_EQ(FDB->ReadFieldAsString(QStringLiteral("select Link from Links where idLink=:P0"), idMine),
              QStringLiteral("/contacts/42"));
  }
  TTestNoteList again(Open());
  again.LoadAll();
  TTestNote* r = again[0];
  EXPECT_EQ(r->GetLink(idMine), mine);
  EXPECT_EQ(r->GetLink(0), QString());
  r->NonTextLinks().Load();
  ASSERT_EQ(r->NonTextLinks().Count(), 1);
  EXPECT_EQ(r->NonTextLinks()[0]->Link(), foreign);
  // Tagged text keeps link ids while stored and shows URLs when read.
  const QString collapsed = r->CollapseLinks(QStringLiteral("see <a href=\"%1\">it</a>").arg(mine));
  EXPECT_EQ(collapsed, QStringLiteral("see <a href=\"%1\">it</a>").arg(idMine));
  EXPECT_EQ(r->ExpandLinks(collapsed), QStringLiteral("see <a href=\"%1\">it</a>").arg(mine));
}

TEST_P(ModelDB, NamedParameters) {
  EXPECT_EQ(LoadParam(*FDB, QStringLiteral("Missing")), QString());
  QString value;
  for (int i = 0; i < 73; ++i) value += QChar(u'a' + i % 26);
  value += QString::fromUtf8("ΩΩ€");  // 150 bytes of UTF-8 with a character across byte 100
  value = value.left(73) + QString::fromUtf8("ΩΩΩΩΩΩΩΩΩΩΩΩΩ€") + value.mid(73);
  StoreParam(*FDB, QStringLiteral("Opt"), value);
  EXPECT_EQ(LoadParam(*Open(), QStringLiteral("Opt")), value);
  StoreParam(*FDB, QStringLiteral("Opt"), QStringLiteral("short"));
  EXPECT_EQ(LoadParam(*FDB, QStringLiteral("Opt")), QStringLiteral("short"));
  StoreParam(*FDB, QStringLiteral("Opt"), QString());
  EXPECT_EQ(LoadParam(*FDB, QStringLiteral("Opt")), QString());
}

// A name outside ASCII is one name: stored, found again and deleted with its row.
TEST_P(ModelDB, NamedParametersWithANonAsciiName) {
  const QString name = QString::fromUtf8("Größe€Ω");
  const auto rows = [&] { return FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Param2View")); };
  const int before = rows();
  StoreParam(*FDB, name, QStringLiteral("first"));
  StoreParam(*FDB, name, QStringLiteral("second"));  // an update of the same row
  EXPECT_EQ(rows(), before + 1);
  EXPECT_EQ(LoadParam(*Open(), name), QStringLiteral("second"));
  EXPECT_EQ(LoadParam(*FDB, QStringLiteral("Grosse")), QString());
  StoreParam(*FDB, name, QString());
  EXPECT_EQ(LoadParam(*FDB, name), QString());
  EXPECT_EQ(rows(), before);
}

// Attachment data reads back as it was stored, including data that begins with 78 9C; an
// attachment whose data was never loaded keeps its stored data when stored again.
TEST_P(ModelDB, AttachmentsKeepTheirBytes) {
  TTestNoteList list(FDB);
  TTestNote* n = list.AddNew();
  n->Store(false);
  const QByteArray lookalike = QByteArray::fromHex("789c") + QByteArray(500, 'x');
  const QByteArray small = QByteArray::fromHex("789cdeadbeef");
  const QByteArray plain(5000, 'p');
  TAttachmentList& atts = n->Attachments();
  for (auto [name, data] : {std::pair{QStringLiteral("a.bin"), lookalike}, std::pair{QStringLiteral("b.bin"), small},
                            std::pair{QStringLiteral("c.txt"), plain}}) {
    TAttachment* a = atts.AddNew();
    a->SetFileName(name);
    a->LoadDataFromStream(data);
  }
  TAttachment* inl = atts.AddNew();
  inl->CID = QStringLiteral("cid:part1");
  inl->SetFileName(QStringLiteral("img.png"));
  inl->LoadDataFromStream(QByteArray("png"));
  atts.Store(false, false);

  TAttachmentList loaded(Open(), n->idItem());
  loaded.Load(true);
  ASSERT_EQ(loaded.Count(), 4);
  for (int i = 0; i < loaded.Count(); ++i) {
    TAttachment* a = loaded[i];
    const int j = atts.IndexOfItem(a->idAttachment());
    ASSERT_GE(j, 0);
    EXPECT_EQ(a->DataStream(), atts[j]->DataStream()) << a->FileName().toStdString();
    EXPECT_EQ(a->FileName(), atts[j]->FileName());
    EXPECT_EQ(a->CID, atts[j]->CID);
  }
  EXPECT_EQ(loaded.RealAttachmentsCount(), 3);
  EXPECT_FALSE(loaded.IsChanged());

  // Stored form: the plain text compressed, the look-alikes compressed too.
  const int plainIdx = atts.IndexOfItem(QStringLiteral("c.txt"));
  const QString rawSql = QStringLiteral("select Data from Attachments where idAttachment=:P0");
  if (!GetParam()) {
    EXPECT_TRUE(HasZlibHeader(RawBlob(rawSql, atts[plainIdx]->idAttachment())));
    EXPECT_EQ(DecompressField(RawBlob(rawSql, atts[atts.IndexOfItem(QStringLiteral("b.bin"))]->idAttachment())), small);
  }

  // Renaming an attachment loaded without its data keeps the data.
  TAttachmentList names(FDB, n->idItem());
  names.Load(false);
  TAttachment* b = names[names.IndexOfItem(QStringLiteral("b.bin"))];
  EXPECT_FALSE(b->HasData());
  b->SetFileName(QStringLiteral("renamed.bin"));
  b->Store(false);
  TAttachmentList check(Open(), n->idItem());
  check.Load(true);
  const int r = check.IndexOfItem(QStringLiteral("renamed.bin"));
  ASSERT_GE(r, 0);
  EXPECT_EQ(check[r]->DataStream(), small);
  EXPECT_EQ(check[r]->Size(), small.size());
  EXPECT_FALSE(loaded.IsChanged());  // a new name alone keeps LastChanged

  // Copies of attachments whose data was never read, stored under another item, carry the
  // data of their sources.
  TTestNote* n2 = list.AddNew();
  n2->Store(false);
  TAttachmentList noData(FDB, n->idItem());
  noData.Load(false);
  n2->Attachments().Assign(noData, false);
  n2->Attachments().Store(false, false);
  TAttachmentList copies(Open(), n2->idItem());
  copies.Load(true);
  ASSERT_EQ(copies.Count(), 4);
  for (int i = 0; i < copies.Count(); ++i) {
    const int j = check.IndexOfItem(copies[i]->FileName());
    ASSERT_GE(j, 0);
    EXPECT_NE(copies[i]->idAttachment(), check[j]->idAttachment());
    EXPECT_EQ(copies[i]->DataStream(), check[j]->DataStream()) << copies[i]->FileName().toStdString();
  }
  check[r]->StoreDataFromStream(small, false);
  EXPECT_TRUE(loaded.IsChanged());

  // A blob written by an older writer: 78 9C but no zlib stream, stored raw.
  if (!GetParam()) {
    FDB->StartTransaction(1);
    auto q = FDB->PrepareWriteSQL(1, QStringLiteral("update Attachments set Data=:P0 where idAttachment=:P1"));
    q->Params(0).SetBlob(small);
    q->Params(1).SetInt64(check[r]->idAttachment());
    q->ExecQuery();
    FDB->CommitTransaction(1);
    TAttachmentList old(FDB, n->idItem());
    old.Load(true);
    EXPECT_EQ(old[old.IndexOfItem(QStringLiteral("renamed.bin"))]->DataStream(), small);
  }
  EXPECT_EQ(ExtractAttachmentFileName(QStringLiteral("cid:x|a.png")), QStringLiteral("a.png"));
  EXPECT_EQ(ExtractAttachmentFileName(QStringLiteral("cid:x")), QString());
  EXPECT_EQ(check.IndexOfItem(QStringLiteral("cid:") + QString::number(check[0]->idAttachment())), 0);
}

// In-memory list rules: the id index follows id changes, no cycles, private parents pass
// their mask on, descendants go together, and the level order.
TEST_P(ModelDB, ListOperations) {
  TTestNoteList list(FDB);
  TTestNote* a = list.AddNew();
  a->SetTitle(QStringLiteral("A"));
  TTestNote* b = list.AddNew();
  b->SetTitle(QStringLiteral("B"));
  TTestNote* c = list.AddNew();
  c->SetTitle(QStringLiteral("C"));
  b->SetidParent(a->idItem());
  c->SetidParent(b->idItem());
  EXPECT_EQ(list.FindItem(c->idItem()), c);
  a->SetidParent(c->idItem());  // would make a cycle
  EXPECT_EQ(a->idParent(), 0);
  EXPECT_TRUE(c->HasParent(a->idItem()));

  const int64_t old = c->idItem();
  c->SetidItem(old + 1);
  EXPECT_EQ(list.FindItem(old), nullptr);
  EXPECT_EQ(list.FindItem(old + 1), c);
  EXPECT_FALSE(c->IsStored());
  c->SetidItem(-1);
  EXPECT_EQ(list.FindItem(-1), nullptr);
  c->SetidItem(old);

  // A parent that is not public hands its read mask on, and the write mask follows it.
  TTestNote* p = list.AddNew();
  p->SetAccess(6);
  EXPECT_EQ(p->Status(), isCustom);
  TTestNote* d = list.AddNew();
  d->SetidParent(p->idItem());
  EXPECT_EQ(d->Access(), 6u);
  EXPECT_EQ(d->WriteAccess(), 6u);

  // Sibling order, then level; the top level first, or last with Desc.
  b->SetIndex(1);
  a->SetIndex(5);
  p->SetIndex(2);
  list.SortByLevel(false);
  EXPECT_EQ(list[0], p);
  EXPECT_EQ(list[1], a);
  EXPECT_EQ(list[list.Count() - 1], c);
  list.SortByLevel(true);
  EXPECT_EQ(list[0], c);
  EXPECT_EQ(list[list.Count() - 1], p);
  EXPECT_EQ(list.GetFullText().count(QString(25, u'-')), list.Count() - 1);

  // The base item record written to a stream reads back into another item.
  a->SetTags(QStringLiteral("t1 t2"));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadWrite);
  a->StoreToStream(buf);
  buf.seek(0);
  TTestNoteList copy(FDB);
  TTestNote* r = copy.AddNew();
  r->LoadFromStream(buf);
  EXPECT_EQ(r->idItem(), a->idItem());
  EXPECT_EQ(r->Subject(), QStringLiteral("A"));
  EXPECT_EQ(r->Index(), 5);
  EXPECT_EQ(r->StoredTags(), QStringLiteral("t1,t2"));
  EXPECT_EQ(buf.pos(), bytes.size());

  const int64_t bId = b->idItem();
  list.RemoveDescendants(a->idItem());
  EXPECT_EQ(list.FindItem(bId), nullptr);
  EXPECT_EQ(list.FindItem(old), nullptr);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.IndexOfItem(QStringLiteral("A")), list.IndexOf(a));

  // The light item list reads id, parent and change time of stored items.
  list.SortByLevel(false);  // parents are stored before their children
  for (int i = 0; i < list.Count(); ++i) list[i]->Store(false);
  TQIROItemInfoList info;
  EXPECT_EQ(info.IndexOfItem(a->idItem()), -1);
  info.Load(*FDB, itNote, true, QString());
  ASSERT_EQ(info.Count(), 3);
  const int i = info.IndexOfItem(d->idItem());
  ASSERT_GE(i, 0);
  EXPECT_EQ(info[i]->idParent, p->idItem());
  EXPECT_EQ(info[i]->LastChanged, d->LastChanged());
}

// A stored attachment whose data would inflate past the limit reads as a clear error for that
// attachment, whether loaded with its list or on its own, and the memory stays bounded.
TEST_P(ModelDB, AttachmentInflatingPastTheLimitIsAnError) {
  TTestNoteList list(FDB);
  TTestNote* n = list.AddNew();
  n->Store(false);
  TAttachment* a = n->Attachments().AddNew();
  a->SetFileName(QStringLiteral("bomb.bin"));
  a->LoadDataFromStream(QByteArray(1000, 'a'));
  n->Attachments().Store(false, false);
  // 8 MB of zeros as one zlib stream, written as the stored data (through the cipher, if any).
  QByteArray bomb(8 << 20, '\0');
  uLongf size = compressBound(static_cast<uLong>(bomb.size()));
  QByteArray packed(static_cast<qsizetype>(size), Qt::Uninitialized);
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bomb.constData()),
                     static_cast<uLong>(bomb.size())),
            Z_OK);
  packed.truncate(static_cast<qsizetype>(size));
  FDB->StartTransaction(1);
  TSQLRef q = FDB->PrepareWriteSQL(1, QStringLiteral("update AttachmentEditView set Data=:P0 where idAttachment=:P1"));
  q->Params(0).SetBlob(packed);
  q->Params(1).SetInt64(a->idAttachment());
  q->ExecQuery();
  FDB->CommitTransaction(1);

  SetInflateLimit(1 << 20);
  TAttachmentList withData(Open(), n->idItem());
  EXPECT_THROW(withData.Load(true), EQIROError);
  TAttachmentList names(Open(), n->idItem());
  names.Load(false);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_THROW(names[0]->DataStream(), EQIROError);
  SetInflateLimit(0);
}

// The level order: parents before children (after them with Desc), then the index; items with
// equal keys keep the order they had, and a list already in order is left as it is.
TEST_P(ModelDB, LevelOrderKeepsTiesInListOrder) {
  struct TCase {
    const char* Items;  // in list order: name, index, and after '<' the parent's name
    bool Desc;
    const char* Expected;
  };
  const TCase cases[] = {
      {"A0 B1 C2", false, "ABC"},
      {"A0 B1 C2", true, "CBA"},
      {"A1 B0 C1 D0", false, "BDAC"},
      {"A1 B0 C1 D0", true, "ACBD"},
      {"A0 B0 C0", false, "ABC"},
      {"A0 B0 C0", true, "ABC"},
      {"X0<P P5 Q5 Y0<Q", false, "PQXY"},
      {"X0<P P5 Q5 Y0<Q", true, "XYPQ"},
      {"Z0<X X1<P P2", false, "PXZ"},
  };
  for (const TCase& t : cases) {
    SCOPED_TRACE(std::string(t.Items) + (t.Desc ? " desc" : ""));
    TTestNoteList list(FDB);
    std::map<QChar, TTestNote*> byName;
    const QStringList specs = QString::fromLatin1(t.Items).split(u' ');
    for (const QString& spec : specs) {
      TTestNote* n = list.AddNew();
      n->SetTitle(spec.left(1));
      n->SetIndex(spec.mid(1, 1).toInt());
      byName[spec[0]] = n;
    }
    for (const QString& spec : specs)
      if (spec.size() > 3) byName[spec[0]]->SetidParent(byName[spec[3]]->idItem());
    list.SortByLevel(t.Desc);
    QString order;
    for (int i = 0; i < list.Count(); ++i) order += list[i]->Subject();
    EXPECT_EQ(order, QString::fromLatin1(t.Expected));
  }
}
