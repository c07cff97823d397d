// Password groups on real databases: rows, per-user state, membership and pasted streams.
#include <QBuffer>

#include "PassFixture.h"
#include "model/passwords/PassGroups.h"

namespace {
class PassGroups : public PassDB {};
QIRO_PASSDB_SUITE(PassGroups);

QStringList Members(TPassGroup& G) {
  const auto& s = G.PassEntries();
  return QStringList(s.begin(), s.end());
}
}  // namespace

// A tree of groups with title, icon, order and expansion survives a store and a reload.
TEST_P(PassGroups, RoundTrip) {
  TPassGroupList list(FDB);
  TPassGroup* top = list.AddNew();
  top->SetTitle(QStringLiteral("Bänke"));
  top->SetIconIndex(7);
  top->SetExpanded(true);
  TPassGroup* child = list.AddNew();
  child->SetTitle(QStringLiteral("Child"));
  child->SetidParent(top->idItem());
  child->SetIndex(5);
  list.Store(false);
  EXPECT_FALSE(top->Modified());
  EXPECT_FALSE(top->UserDataModified());

  TPassGroupList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 2);
  TPassGroup* t = again.FindItem(top->idItem());
  TPassGroup* c = again.FindItem(child->idItem());
  ASSERT_TRUE(t && c);
  EXPECT_EQ(t->Title(), QStringLiteral("Bänke"));
  EXPECT_EQ(t->IconIndex(), 7);
  EXPECT_TRUE(t->Expanded());
  EXPECT_EQ(t->LastChanged(), top->LastChanged());
  EXPECT_EQ(c->idParent(), top->idItem());
  EXPECT_EQ(c->Index(), 5);
  EXPECT_FALSE(c->Expanded());
  EXPECT_EQ(c->FullText(), QStringLiteral("Child"));

  // The trash list sees none of them; a group by id is found only with the right selection.
  TPassGroupList trash(FDB, true);
  trash.LoadAll();
  EXPECT_EQ(trash.Count(), 0);
  TPassGroupList byId(FDB);
  byId.Load(QString::number(child->idItem()) + u',' + QString::number(top->idItem()));
  ASSERT_EQ(byId.Count(), 2);
  EXPECT_EQ(byId[0]->idItem(), child->idItem());
}

// An Expanded value other than 1 reads as collapsed and is written back as 0.
TEST_P(PassGroups, ExpandedIsTrueOnlyForOne) {
  TPassGroupList list(FDB);
  TPassGroup* g = list.AddNew();
  g->SetTitle(QStringLiteral("G"));
  g->SetExpanded(true);
  list.Store(false);
  Exec(*FDB, QStringLiteral("update PassGroupUserDataView set Expanded=2"));
  TPassGroupList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  EXPECT_FALSE(again[0]->Expanded());
  again[0]->SetIndex(3);
  again[0]->Store(false);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select Expanded from PassGroupUserDataView where idPassGroup=:P0"),
                                    g->idItem()),
            0);
}

// Members are read on first use, kept sorted without duplicates, and written as a whole with
// a stamp of the group; a store of the group alone does not write them.
TEST_P(PassGroups, Membership) {
  TPassGroupList list(FDB);
  TPassGroup* g = list.AddNew();
  g->SetTitle(QStringLiteral("G"));
  list.Store(false);
  const TDateTime stamped = g->LastChanged();

  g->AddPassEntries(QStringLiteral("300,100,200,100"));
  EXPECT_EQ(Members(*g), (QStringList{"100", "200", "300"}));
  EXPECT_TRUE(g->PassEntriesModified());
  g->Store(false);  // only the membership changed: nothing to write here
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Assignees where idTask=:P0"), g->idItem()), 0);
  g->StorePassEntries(false);
  EXPECT_FALSE(g->PassEntriesModified());
  EXPECT_GE(g->LastChanged(), stamped);
  EXPECT_EQ(FDB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from PassGroupEditView where idPassGroup=:P0"),
                                     g->idItem()),
            g->LastChanged());

  // A fresh copy reads the rows; adding a member first keeps the stored ones.
  TPassGroupList again(Open());
  again.LoadAll();
  TPassGroup* r = again[0];
  r->AddPassEntry(QStringLiteral("400"));
  EXPECT_EQ(Members(*r), (QStringList{"100", "200", "300", "400"}));
  r->AddPassEntry(QStringLiteral("400"));  // a member already: no change
  r->DeletePassEntry(QStringLiteral("200"));
  r->StorePassEntries(false);
  TPassGroupList third(Open());
  third.LoadAll();
  EXPECT_EQ(Members(*third[0]), (QStringList{"100", "300", "400"}));
  // Reading the members is no change of the group.
  const TDateTime before = third[0]->LastChanged();
  Members(*third[0]);
  EXPECT_EQ(third[0]->LastChanged(), before);
  EXPECT_FALSE(third[0]->PassEntriesModified());

  // No members: the rows go and none come back, and the group is stamped.
  third[0]->ClearPassEntries();
  third[0]->StorePassEntries(false);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Assignees where idTask=:P0"), g->idItem()), 0);
  EXPECT_EQ(FDB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from PassGroupEditView where idPassGroup=:P0"),
                                     g->idItem()),
            third[0]->LastChanged());

  // The setter writes at once; a text that is no id makes no row.
  third[0]->SetPassEntries({QStringLiteral("7"), QStringLiteral("x")});
  EXPECT_FALSE(third[0]->PassEntriesModified());
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Assignees where idTask=:P0"), g->idItem()), 1);
}

// The setter replaces the stored members also when the group never read them: an empty list
// on a fresh copy removes every row.
TEST_P(PassGroups, SetPassEntriesOnAnUnreadGroup) {
  TPassGroupList list(FDB);
  TPassGroup* g = list.AddNew();
  g->SetTitle(QStringLiteral("G"));
  g->AddPassEntries(QStringLiteral("100,200"));
  list.Store(false);
  const QString count = QStringLiteral("select count(*) from Assignees where idTask=:P0");
  ASSERT_EQ(FDB->ReadFieldAsInteger(count, g->idItem()), 2);

  TPassGroupList fresh(Open());
  fresh.LoadAll();
  fresh[0]->SetPassEntries({});
  EXPECT_EQ(FDB->ReadFieldAsInteger(count, g->idItem()), 0);

  // Setting the members a group already holds writes nothing new and loses nothing.
  TPassGroupList again(Open());
  again.LoadAll();
  again[0]->SetPassEntries({QStringLiteral("5")});
  again[0]->SetPassEntries({QStringLiteral("5")});
  EXPECT_EQ(FDB->ReadFieldAsInteger(count, g->idItem()), 1);
}

// A pasted parent and child that both exist already get new ids, the child under the new
// parent; a group whose parent is not in the stream becomes a root group.
TEST_P(PassGroups, PastedStreamGetsNewIds) {
  TPassGroupList list(FDB);
  TPassGroup* top = list.AddNew();
  top->SetTitle(QStringLiteral("Top"));
  TPassGroup* child = list.AddNew();
  child->SetTitle(QStringLiteral("Child"));
  child->SetidParent(top->idItem());
  child->AddPassEntry(QStringLiteral("42"));
  list.Store(false);

  TPassGroupList copy(FDB);
  copy.LoadAll();
  TPassGroupList part(FDB);
  part.Load(QString::number(child->idItem()));
  QBuffer whole, single;
  whole.open(QIODevice::ReadWrite);
  single.open(QIODevice::ReadWrite);
  copy.StoreToStream(whole);
  part.StoreToStream(single);

  whole.seek(0);
  TPassGroupList pasted(FDB);
  pasted.LoadFromStream(whole);
  ASSERT_EQ(pasted.Count(), 2);
  TPassGroup* newTop = pasted.FindItem(QStringLiteral("Top"));
  TPassGroup* newChild = pasted.FindItem(QStringLiteral("Child"));
  ASSERT_TRUE(newTop && newChild);
  EXPECT_NE(newTop->idItem(), top->idItem());
  EXPECT_NE(newChild->idItem(), child->idItem());
  EXPECT_EQ(GetItemType(newTop->idItem()), itPassGroup);
  EXPECT_EQ(newChild->idParent(), newTop->idItem());
  EXPECT_EQ(Members(*newChild), QStringList{"42"});
  EXPECT_TRUE(newChild->PassEntriesModified());
  pasted.Store(false);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from PassGroupEditView")), 4);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Assignees where idContact=42")), 2);

  single.seek(0);
  TPassGroupList orphan(FDB);
  orphan.LoadFromStream(single);
  ASSERT_EQ(orphan.Count(), 1);
  EXPECT_EQ(orphan[0]->idParent(), 0);
}

// Assign copies title, icon and expansion (not the members); a read-only target keeps its own.
TEST_P(PassGroups, Assign) {
  TPassGroupList list(FDB);
  TPassGroup* a = list.AddNew();
  a->SetTitle(QStringLiteral("A"));
  a->SetIconIndex(3);
  a->SetExpanded(true);
  a->AddPassEntry(QStringLiteral("1"));
  TPassGroup* b = list.AddNew();
  b->Assign(*a, false);
  EXPECT_EQ(b->Title(), QStringLiteral("A"));
  EXPECT_EQ(b->IconIndex(), 3);
  EXPECT_TRUE(b->Expanded());
  EXPECT_NE(b->idItem(), a->idItem());
  EXPECT_TRUE(Members(*b).isEmpty());
}
