// Notes, note trees and sticky notes on real databases.
#include <QBuffer>

#include "NotesFixture.h"
#include "foundation/TextTags.h"
#include "model/core/Attachments.h"
#include "model/core/LinkLists.h"
#include "model/core/StreamStrings.h"

namespace {
QString RawTreeName(const QString& File, int32_t id) {
  auto raw = OpenTestDB(File);
  return raw->ReadFieldAsString(QStringLiteral("select Name from NoteTrees where idNoteTree=:P0"), id);
}
}  // namespace

// A note stored without a tree goes into the first writable tree of the list's account, which
// is made when the account has none (named after the highest number in use), and takes the
// tree's read mask as both masks. The tree is found again, not made twice.
TEST_F(NotesDB, NewNoteGoesIntoTheDefaultTree) {
  // Account 3 holds only a subscription, which nobody may change.
  TNoteTreeInfoList trees(FDB);
  TTreeInfo* subs = trees.AddNew();
  subs->SetName(QStringLiteral("Notebook 4"));
  subs->SetidAccount(3);
  subs->SetIsSubscription(true);
  subs->Store(false);

  TNoteList notes(FDB, false);
  notes.SetDefaultidAccount(3);
  TNote* note = notes.AddNew();
  EXPECT_EQ(note->idTree(), 0);
  note->SetTitle(QStringLiteral("first"));
  note->Store(false);
  ASSERT_NE(note->idTree(), 0);
  EXPECT_NE(note->idTree(), subs->idTree());
  EXPECT_EQ(note->Access(), ~uint64_t(0));
  EXPECT_EQ(note->WriteAccess(), note->Access());

  TNoteTreeInfoList read(FDB);
  read.LoadAccount(3);
  ASSERT_EQ(read.Count(), 2);
  TTreeInfo* made = read.FindItem(note->idTree());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Name(), QStringLiteral("Notebook 5"));
  EXPECT_EQ(made->idAccount(), 3);
  EXPECT_EQ(GetDefaultNoteTree(*FDB, 3, false), note->idTree());

  TNote* second = notes.AddNew();
  EXPECT_EQ(second->idTree(), note->idTree());
  second->Store(false);
  TNoteList again(FDB, false);
  again.LoadTree(note->idTree());
  EXPECT_EQ(again.Count(), 2);
  EXPECT_EQ(again.FindItem(note->idItem())->Title(), QStringLiteral("first"));
  EXPECT_EQ(again.FindItem(second->idItem())->Title(), QStringLiteral("New note"));

  // Account 0: the trees of all accounts count; a missing tree is made in account 1.
  EXPECT_EQ(GetDefaultNoteTree(*FDB, 0, false), note->idTree());
}

// A title is plain text with control characters as blanks; its tagged form is escaped. Per-user
// values are stored apart from the note's row.
TEST_F(NotesDB, TitleAndPerUserValues) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  note->SetidTree(tree);
  note->SetTitle(QStringLiteral("a<b>\tc"));
  EXPECT_EQ(note->Title(), QStringLiteral("a<b> c"));
  EXPECT_EQ(note->TitleHTML(), QStringLiteral("a&lt;b&gt; c"));
  note->SetFavorite(true);
  note->SetExpanded(false);
  note->SetIconIndex(7);
  note->SetLastViewed(EncodeDateTime(2024, 2, 3, 4, 5, 6, 7));
  note->Store(false);
  TNoteList read(Open(), false);
  read.LoadAll();
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read[0]->Title(), QStringLiteral("a<b> c"));
  EXPECT_TRUE(read[0]->Favorite());
  EXPECT_FALSE(read[0]->Expanded());
  EXPECT_EQ(read[0]->IconIndex(), 7);
  EXPECT_EQ(read[0]->LastViewed(), EncodeDateTime(2024, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(read[0]->idTree(), tree);
}

// A note moved under a parent in another tree moves into that tree and takes its read mask.
TEST_F(NotesDB, MovingUnderAParentInAnotherTree) {
  const int32_t treeA = AddTree(*FDB, 1, QStringLiteral("A"));
  const int32_t treeB = AddTree(*FDB, 1, QStringLiteral("B"), 6);
  const int64_t parent = AddNote(*FDB, treeB, QStringLiteral("parent"));
  const int64_t child = AddNote(*FDB, treeA, QStringLiteral("child"));
  TNoteList notes(FDB, false);
  notes.LoadAll();
  TNote* c = notes.FindItem(child);
  c->SetidParent(parent);
  EXPECT_EQ(c->idTree(), treeB);
  EXPECT_EQ(c->Access(), 6u);
  EXPECT_EQ(c->WriteAccess(), 6u);
  notes.Store(false);
  TNoteList read(FDB, false);
  read.LoadTree(treeB);
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.FindItem(child)->idParent(), parent);
  EXPECT_EQ(read.FindItem(child)->Path(), QStringLiteral("\\parent\\"));
}

// Trashing a tree trashes its live notes with their children first, so that they survive the
// tree; deleting it outright lets the database delete its notes. Restored notes whose tree is
// gone move into the given tree, and become top-level while their parent stays trashed.
TEST_F(NotesDB, TrashingTreesAndRestoringNotes) {
  const int32_t doomed = AddTree(*FDB, 1, QStringLiteral("doomed"));
  const int32_t kept = AddTree(*FDB, 1, QStringLiteral("kept"));
  const int32_t plain = AddTree(*FDB, 1, QStringLiteral("plain"));
  const int64_t parent = AddNote(*FDB, doomed, QStringLiteral("parent"));
  const int64_t child = AddNote(*FDB, doomed, QStringLiteral("child"), parent);
  const int64_t other = AddNote(*FDB, kept, QStringLiteral("other"));
  const int64_t gone = AddNote(*FDB, plain, QStringLiteral("gone"));

  TNoteTreeInfoList trees(FDB);
  trees.LoadAll();
  int deleted = 0;
  trees.Events().OnDelete = [&](TQIROItem*) { ++deleted; };
  trees.DeleteItem(int64_t(doomed), true, false);
  EXPECT_EQ(trees.FindItem(int64_t(doomed)), nullptr);
  EXPECT_EQ(deleted, 3);  // the tree and its two notes
  EXPECT_EQ(Status(parent), 1);
  EXPECT_EQ(Status(child), 1);
  EXPECT_EQ(Status(other), 0);
  EXPECT_EQ(FDB->ReadFieldAsString(QStringLiteral("select Path from NoteEditView where idNote=:P0"), child),
            QStringLiteral("\\parent\\"));
  trees.DeleteItem(int64_t(plain), false, false);
  EXPECT_EQ(Status(gone), -1);

  UndeleteNotes(*FDB, QString::number(child), kept);
  EXPECT_EQ(Status(child), 0);
  EXPECT_EQ(Status(parent), 1);
  TNoteList live(FDB, false);
  live.LoadTree(kept);
  ASSERT_NE(live.FindItem(child), nullptr);
  EXPECT_EQ(live.FindItem(child)->idParent(), 0);
  TNoteList trash(FDB, true);
  trash.LoadAll();
  ASSERT_EQ(trash.Count(), 1);
  EXPECT_EQ(trash[0]->idItem(), parent);
  UndeleteNotes(*FDB, QString(), 0);  // nothing to do

  // A restored note whose parent is live keeps its parent.
  const int64_t underOther = AddNote(*FDB, kept, QStringLiteral("under other"), other);
  FDB->ExecWriteSQL(1, QStringLiteral("update NoteEditView set Status=1 where idNote=%1").arg(underOther), false);
  UndeleteNotes(*FDB, QString::number(underOther), kept);
  EXPECT_EQ(Status(underOther), 0);
  EXPECT_EQ(FDB->ReadFieldAsInt64(QStringLiteral("select idParent from NoteEditView where idNote=:P0"), underOther),
            other);
  EXPECT_EQ(FDB->ReadFieldAsInt64(QStringLiteral("select idParent from NoteEditView where idNote=:P0"), child), 0);
}

// DeleteItems skips read-only containers and unknown ids; a bad id fails before anything goes.
TEST_F(NotesDB, DeleteItemsSkipsReadOnlyTrees) {
  const int32_t five = AddTree(*FDB, 1, QStringLiteral("five"));
  TNoteTreeInfoList make(FDB);
  TTreeInfo* s = make.AddNew();
  s->SetIsSubscription(true);
  s->Store(false);
  const int32_t seven = s->idTree();

  TNoteTreeInfoList trees(FDB);
  trees.LoadAll();
  EXPECT_THROW(trees.DeleteItems(QStringLiteral("%1,x").arg(five), true, false), EQIROError);
  EXPECT_EQ(trees.Count(), 2);
  trees.DeleteItems(QStringLiteral("%1,%2,99").arg(five).arg(seven), true, false);
  ASSERT_EQ(trees.Count(), 1);
  EXPECT_EQ(trees[0]->idTree(), seven);
  TNoteTreeInfoList read(FDB);
  read.Load(QStringLiteral("%1,%2").arg(five).arg(seven));
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read[0]->idTree(), seven);
}

// A subscription's stored name carries a prefix that memory does not show; it is read-only
// and storing it writes the prefix back.
TEST_F(NotesDB, SubscriptionTrees) {
  const int32_t id = AddTree(*FDB, 1, QStringLiteral("_$subscription$_Shared"));
  TNoteTreeInfoList trees(FDB);
  trees.LoadAll();
  TTreeInfo* t = trees.FindItem(int64_t(id));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Name(), QStringLiteral("Shared"));
  EXPECT_TRUE(t->IsSubscription());
  EXPECT_TRUE(t->ReadOnly());
  EXPECT_TRUE(t->StatusReadOnly());
  t->SetName(QStringLiteral("Mine"));
  t->SetColor(5);
  EXPECT_FALSE(t->Modified());
  t->SetSelectedItem(42);
  t->SetIndex(3);
  t->SetidAccount(2);  // the account has no read-only rule
  trees.Store(false);
  EXPECT_EQ(RawTreeName(FFile, id), QStringLiteral("_$subscription$_Shared"));
  TNoteTreeInfoList read(FDB);
  read.LoadAccount(2);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read[0]->SelectedItem(), 42);
  EXPECT_EQ(read[0]->Index(), 3);
  // New containers: dated 1 January 2001, ordered after the last one.
  TTreeInfo* added = read.AddNew();
  EXPECT_EQ(added->LastChanged(), EncodeDateTime(2001, 1, 1));
  EXPECT_EQ(added->Index(), 4);
  EXPECT_EQ(added->Name(), QStringLiteral("Notebook 1"));
}

// Written to a stream and read into a list of the same database, notes become new notes: the
// children follow their parent's new id, a parent outside the stream is dropped, the selected
// tab and a picture embedded in the second tab point at the new tabs.
TEST_F(NotesDB, NoteStreamsMakeNewNotes) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  const int64_t outside = AddNote(*FDB, tree, QStringLiteral("outside"));
  TNoteList notes(FDB, false);
  notes.LoadAll();
  TNote* parent = notes.AddNew();
  parent->SetidTree(tree);
  parent->SetTitle(QStringLiteral("parent"));
  parent->Tabs().AddNew();
  TNoteTab* second = parent->Tabs().AddNew();
  parent->SetSelectedTab(second->idItem());
  TAttachment* pic = parent->Attachments().AddNew();
  pic->SetFileName(QStringLiteral("p.png"));
  pic->CID = QStringLiteral("cid:") + QString::number(second->idItem());
  pic->LoadDataFromStream(QByteArrayLiteral("picture"));
  TAttachment* file = parent->Attachments().AddNew();
  file->SetFileName(QStringLiteral("f.txt"));
  file->LoadDataFromStream(QByteArrayLiteral("file"));
  TNote* child = notes.AddNew();
  child->SetidTree(tree);
  child->SetidParent(parent->idItem());
  TNote* orphan = notes.AddNew();
  orphan->SetidTree(tree);
  orphan->SetidParent(outside);
  notes.Store(false);

  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  WriteInt32(buf, 3);
  parent->StoreToStream(buf);
  child->StoreToStream(buf);
  orphan->StoreToStream(buf);
  EXPECT_EQ(pic->CID, QStringLiteral("cid:") + QString::number(second->idItem()));  // unchanged by writing
  buf.seek(0);

  TNoteList copies(FDB, false);
  copies.LoadFromStream(buf);
  ASSERT_EQ(copies.Count(), 3);
  TNote* p = copies[0];
  EXPECT_NE(p->idItem(), parent->idItem());
  EXPECT_EQ(copies[1]->idParent(), p->idItem());
  EXPECT_EQ(copies[2]->idParent(), 0);
  ASSERT_EQ(p->Tabs().Count(), 2);
  EXPECT_EQ(p->SelectedTab(), p->Tabs()[1]->idItem());
  ASSERT_EQ(p->Attachments().Count(), 2);
  EXPECT_EQ(p->Attachments()[0]->CID, QStringLiteral("cid:") + QString::number(p->Tabs()[1]->idItem()));
  EXPECT_TRUE(p->Attachments()[1]->CID.isEmpty());
  EXPECT_TRUE(p->UserDataModified());

  // A full copy into another list maps the embedded picture the same way.
  TNoteList other(FDB, false);
  TNote* copy = other.AddNew();
  copy->Assign(*parent, false);
  ASSERT_EQ(copy->Tabs().Count(), 2);
  EXPECT_EQ(copy->Attachments()[0]->CID, QStringLiteral("cid:") + QString::number(copy->Tabs()[1]->idItem()));
  EXPECT_EQ(copy->Title(), QStringLiteral("parent"));
}

// Sticky rows: the old default colour reads as the new one; a window never placed cascades
// 20 pixels from the previous default window; the place is packed into one column.
TEST_F(NotesDB, StickyNotes) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  const int64_t a = AddNote(*FDB, tree, QStringLiteral("a"));
  const int64_t b = AddNote(*FDB, tree, QStringLiteral("b"));
  const int64_t c = AddNote(*FDB, tree, QStringLiteral("c"));
  FDB->StartTransaction(1);
  auto q = FDB->PrepareWriteSQL(1, QStringLiteral("update NoteUserDataView set Sticky=:P0,StRect=:P1,StColor=:P2 "
                                                  "where idNote=:P3"));
  const struct {
    int64_t id;
    int sticky;
    int64_t rect;
    int color;
  } rows[] = {{a, 1, 0, 12648447}, {b, 0, PackSmallRect({-5, 10, 400, 300}), 12648447}, {c, -1, 0, 1}};
  for (const auto& r : rows) {
    q->Params(0).SetInteger(r.sticky);
    q->Params(1).SetInt64(r.rect);
    q->Params(2).SetInteger(r.color);
    q->Params(3).SetInt64(r.id);
    q->ExecQuery();
  }
  FDB->CommitTransaction(1);
  EXPECT_EQ(UnpackSmallRect(PackSmallRect({-5, 10, 400, -300})), (TSmallRect{-5, 10, 400, -300}));

  TStickyNoteList sticky(FDB);
  sticky.LoadAll();
  ASSERT_EQ(sticky.Count(), 2);  // c has no window
  TStickyNote* sa = static_cast<TStickyNote*>(sticky.FindItem(a));
  TStickyNote* sb = static_cast<TStickyNote*>(sticky.FindItem(b));
  ASSERT_TRUE(sa && sb);
  EXPECT_EQ(sa->Rect(), (TSmallRect{220, 220, 300, 200}));
  EXPECT_EQ(sa->Color(), StickyDefaultColor);
  EXPECT_EQ(sb->Rect(), (TSmallRect{-5, 10, 400, 300}));
  EXPECT_EQ(sb->Color(), StickyDefaultColor);
  EXPECT_EQ(sa->Title(), QStringLiteral("a"));
  TStickyNoteList again(FDB);
  again.Load(a);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0]->Rect(), (TSmallRect{240, 240, 300, 200}));

  sb->SetRect({1, 2, 3, 4});
  sb->SetStOnTop(true);
  sb->Store(false);
  TStickyNoteList read(FDB);
  read.Load(b);
  EXPECT_EQ(read[0]->Rect(), (TSmallRect{1, 2, 3, 4}));
  EXPECT_TRUE(read[0]->StOnTop());
  TNoteList notes(FDB, false);
  notes.LoadAll();
  EXPECT_TRUE(notes.FindItem(b)->IsSticky());
  EXPECT_FALSE(notes.FindItem(c)->IsSticky());
}

// Anchors find their tab's place and tree through the notes of the database.
TEST_F(NotesDB, AnchorPathAndTree) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  const int64_t parent = AddNote(*FDB, tree, QStringLiteral("Parent"));
  TNoteList notes(FDB, false);
  notes.LoadAll();
  TNote* note = notes.AddNew();
  note->SetidParent(parent);
  note->SetTitle(QStringLiteral("Note"));
  TNoteTab* tab = note->Tabs().AddNew();
  tab->Anchors().AddNew()->SetName(QStringLiteral("here"));
  notes.Store(false);

  TAnchorList anchors(FDB, 0);
  anchors.LoadAll();
  ASSERT_EQ(anchors.Count(), 1);
  EXPECT_EQ(anchors[0]->idParent, tab->idItem());
  EXPECT_EQ(anchors[0]->Path(), QStringLiteral("\\Parent\\Note\\Tab 1\\"));
  EXPECT_EQ(anchors[0]->idTree(), tree);
  TAnchorList lost(FDB, 0);
  lost.AddNew()->idParent = 12345;
  EXPECT_EQ(lost[0]->Path(), QString());
  EXPECT_EQ(lost[0]->idTree(), 0);
}

// A history copy: the note as it was before a later transaction changed it, with its tabs,
// read-only.
TEST_F(NotesDB, HistoryCopies) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  TNoteList notes(FDB, false);
  TNote* note = notes.AddNew();
  note->SetidTree(tree);
  note->SetTitle(QStringLiteral("old title"));
  note->Tabs().AddNew()->SetText(QStringLiteral("old text"));
  notes.Store(false);
  note->SetTitle(QStringLiteral("new title"));
  note->Tabs()[0]->SetText(QStringLiteral("new text"));
  notes.Store(false);

  const int32_t idHistory = FDB->ReadFieldAsInteger(
      QStringLiteral("select max(idHistory) from HistNoteView where idNote=:P0"), note->idItem());
  ASSERT_GT(idHistory, 0);
  TNoteList history(FDB, false);
  history.LoadHistory(idHistory);
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history[0]->Title(), QStringLiteral("old title"));
  EXPECT_TRUE(history[0]->ReadOnly());
  ASSERT_EQ(history[0]->Tabs().Count(), 1);
  EXPECT_EQ(history[0]->Tabs()[0]->Text(), QStringLiteral("old text"));
  EXPECT_TRUE(history[0]->Tabs()[0]->History());
}

// A stored note without a tree that has only per-user changes is moved into the default tree
// by an update of its row, not a second insert.
TEST_F(NotesDB, StoredNoteWithoutTreeIsUpdated) {
  const int64_t id = CreateID(itNote);
  FDB->StartTransaction(1);
  auto q = FDB->PrepareWriteSQL(1, QStringLiteral("insert into NoteEditView (idNote,idParent,idNoteTree,Status,Title,"
                                                  "ReadAccess,WriteAccess) values(:P0,0,0,1,'lost',-1,-1)"));
  q->Params(0).SetInt64(id);
  q->ExecQuery();
  FDB->ExecWriteSQL(1, QStringLiteral("update NoteEditView set Status=0 where idNote=:P0"), id, true);
  FDB->CommitTransaction(1);

  TNoteList notes(FDB, false);
  notes.LoadAll();
  ASSERT_EQ(notes.Count(), 1);
  TNote* n = notes[0];
  EXPECT_EQ(n->idTree(), 0);
  n->SetExpanded(false);
  n->SetIndex(40000);  // beyond the order column: kept at its largest value
  EXPECT_FALSE(n->Modified());
  n->Store(false);
  EXPECT_NE(n->idTree(), 0);
  TNoteList read(FDB, false);
  read.LoadAll();
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read[0]->idTree(), n->idTree());
  EXPECT_EQ(read[0]->Index(), 32767);
  EXPECT_FALSE(read[0]->Expanded());
}

// A light read in steps (the stamps, then the rest, then the order) is the light read: the
// same notes in the same order with the same fields, a title's tags and escapes read as the
// tagged-text reader reads them. Tab rows kept for the list are handed over once, to a read of
// the list's own selection without order, while the list holds the same notes in the same order.
TEST_F(NotesDB, LightReadInStepsAndKeptTabRows) {
  const int32_t tree = AddTree(*FDB, 1, QStringLiteral("T"));
  const QString titles[] = {QStringLiteral("plain"), QStringLiteral("a &lt; b"), QStringLiteral("<b>bold</b> text"),
                            QStringLiteral("x & y"), QString(), QStringLiteral("1 < 2 > 0")};
  TNoteList made(FDB, false);
  std::vector<int64_t> ids;
  for (int i = 0; i < 6; ++i) {
    TNote* n = made.AddNew();
    n->SetidTree(tree);
    n->SetTitleHTML(titles[i]);
    n->SetIndex(6 - i);  // the reverse of the rows' order
    if (i == 4) n->SetidParent(ids[1]);
    n->Tabs().AddNew();
    ids.push_back(n->idItem());
  }
  made.Store(false);
  FDB->ExecWriteSQL(1, QStringLiteral("update Notes set WriteAccess=5 where idNote=%1").arg(ids[2]), false);

  TNoteList light(FDB, false), steps(FDB, false);
  light.LoadLight();
  steps.LoadLightStamps();
  ASSERT_EQ(steps.Count(), 6);
  for (int i = 0; i < steps.Count(); ++i) {
    EXPECT_EQ(steps[i]->Index(), 0) << i;
    EXPECT_EQ(steps[i]->idParent(), 0) << i;
    EXPECT_TRUE(steps[i]->Light());
  }
  steps.ReadLightRest();
  steps.ReadLightOrder();
  ASSERT_EQ(light.Count(), steps.Count());
  for (int i = 0; i < steps.Count(); ++i) {
    SCOPED_TRACE(i);
    const TNote& a = *steps[i];
    const TNote& b = *light[i];
    EXPECT_EQ(a.idItem(), b.idItem());
    EXPECT_EQ(a.Index(), b.Index());
    EXPECT_NE(a.Index(), 0);
    EXPECT_EQ(a.idParent(), b.idParent());
    EXPECT_EQ(a.idTree(), b.idTree());
    EXPECT_EQ(a.LastChanged(), b.LastChanged());
    EXPECT_EQ(a.Access(), b.Access());
    EXPECT_EQ(a.WriteAccess(), b.WriteAccess());
    EXPECT_EQ(a.idEditor(), b.idEditor());
    EXPECT_EQ(a.Title(), b.Title());
    EXPECT_EQ(a.Title(), TagTextToText(steps[i]->TitleHTML()));
    EXPECT_EQ(steps[i]->TitleHTML(), light[i]->TitleHTML());
  }
  EXPECT_EQ(steps.FindItem(ids[2])->WriteAccess(), 5u);
  EXPECT_EQ(steps.FindItem(ids[4])->idParent(), ids[1]);

  std::vector<TNoteTabRow> rows, got;
  std::vector<int> first, gotFirst;
  steps.ReadLightTabRows(steps.SelectStr(), rows, first, false);
  ASSERT_EQ(rows.size(), 6u);
  // Kept rows (here: none at all, to tell them from rows read) are taken once.
  const auto keepNone = [&] { steps.KeepLightTabRows({}, std::vector<int>(static_cast<size_t>(steps.Count()) + 1, 0)); };
  keepNone();
  steps.ReadLightTabRows(steps.SelectStr(), got, gotFirst, false);
  EXPECT_TRUE(got.empty());
  steps.ReadLightTabRows(steps.SelectStr(), got, gotFirst, false);
  EXPECT_EQ(got.size(), 6u);
  // Not by an ordered read, another selection, or once the list's order changed.
  keepNone();
  steps.ReadLightTabRows(steps.SelectStr(), got, gotFirst, true);
  EXPECT_EQ(got.size(), 6u);
  keepNone();
  steps.ReadLightTabRows(steps.SelectStr() + QStringLiteral(" and 1=1"), got, gotFirst, false);
  EXPECT_EQ(got.size(), 6u);
  keepNone();
  steps.Add(steps.Extract(0));
  steps.ReadLightTabRows(steps.SelectStr(), got, gotFirst, false);
  EXPECT_EQ(got.size(), 6u);
  EXPECT_EQ(gotFirst, std::vector<int>({0, 1, 2, 3, 4, 5, 6}));
}
