// Contact groups and contact lists: members, group names, collected addresses, loading by
// ids, per-parent orders and the list stream.
#include <QBuffer>

#include "ContactsFixture.h"
#include "model/contacts/ContactLists.h"
#include "model/views/GroupView.h"

namespace {
class Groups : public TContactsDB {
 protected:
  // Stored contacts named by field 1.
  std::vector<int64_t> MakeContacts(const QStringList& Names, bool Collected = false) {
    TContactList l(FDB, false, Collected);
    std::vector<int64_t> ids;
    for (const QString& n : Names) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, n);
      ids.push_back(c->idItem());
    }
    l.Store(false);
    return ids;
  }
  int64_t MakeGroup(const QString& Name, const QStringList& Members, int Index) {
    TContactList l(FDB, true);
    auto* g = static_cast<TContactGroup*>(l.AddNew());
    g->SetFieldByID(cfGroupName, Name);
    g->SetIndex(Index);
    for (const QString& m : Members) g->AddContact(m);
    l.Store(false);
    return g->idItem();
  }
  QString Members(int64_t Group) {
    auto db = OpenTestDB(FFile);
    auto q = db->ExecReadSQL(QStringLiteral("select idContact from Assignees where idTask=%1 order by idContact").arg(Group));
    QStringList ids;
    while (!q->Eof()) {
      ids << QString::number(q->Field(0).AsInt64());
      q->Next();
    }
    return ids.join(u',');
  }
};

QString S(int64_t v) { return QString::number(v); }
QString Sorted(std::vector<int64_t> ids) {
  std::sort(ids.begin(), ids.end());
  QStringList s;
  for (int64_t i : ids) s << S(i);
  return s.join(u',');
}
}  // namespace

// A group's name is its field 80; members added or removed before the list was read are
// merged with the stored ones.
TEST_F(Groups, MembersMergeWithTheStoredOnes) {
  const auto c = MakeContacts({"A", "B", "C"});
  const int64_t g = MakeGroup(QStringLiteral("Friends"), {S(c[0]), S(c[1])}, 0);
  EXPECT_EQ(Members(g), Sorted({c[0], c[1]}));
  TContactList l(FDB, true);
  l.LoadAll();
  ASSERT_EQ(l.Count(), 1);
  TContactGroup* grp = l.GroupAt(0);
  EXPECT_EQ(grp->Subject(), QStringLiteral("Friends"));
  grp->AddContact(S(c[2]));
  grp->DeleteContact(S(c[0]));
  EXPECT_TRUE(grp->ContactsModified());
  grp->Store(false);
  EXPECT_EQ(Members(g), Sorted({c[1], c[2]}));
  // SetContacts writes at once.
  grp->SetContacts({S(c[0])});
  EXPECT_EQ(Members(g), S(c[0]));
  EXPECT_FALSE(grp->ContactsModified());
}

// Group names of a contact follow the user's order of the groups.
TEST_F(Groups, GroupNamesInGroupOrder) {
  const auto c = MakeContacts({"A", "B"});
  MakeGroup(QStringLiteral("Work"), {S(c[0])}, 2);
  MakeGroup(QStringLiteral("Family"), {S(c[0]), S(c[1])}, 1);
  TContactList l(FDB, false);
  l.LoadAll();
  TContact* a = l.FindItem(c[0]);
  EXPECT_EQ(a->GetFieldByID(cfGroupNames), QStringLiteral("Family, Work"));
  EXPECT_EQ(l.FindItem(c[1])->GetGroupNames(), QStringLiteral("Family"));
  a->UpdateGroupNames();
  EXPECT_TRUE(a->GroupNames().contains(QStringLiteral("Work")));
}

// The order is that of the group view: by name while the view keeps its default sort field,
// by the user's position once the view sorts by it.
TEST_F(Groups, GroupNamesFollowTheGroupViewSort) {
  const auto c = MakeContacts({"A"});
  MakeGroup(QStringLiteral("zeta"), {S(c[0])}, 1);
  MakeGroup(QStringLiteral("Alpha"), {S(c[0])}, 2);
  {
    TContactList l(FDB, false);
    l.LoadAll();
    EXPECT_EQ(l.FindItem(c[0])->GetGroupNames(), QStringLiteral("Alpha, zeta"));
  }
  TGroupView view(FDB);
  view.Load(0);
  view.SetSortField(1);
  view.Store();
  TContactList l(FDB, false);
  l.LoadAll();
  EXPECT_EQ(l.FindItem(c[0])->GetGroupNames(), QStringLiteral("zeta, Alpha"));
}

// Membership by group names: existing groups gain or lose the contact, missing ones are made.
TEST_F(Groups, SetGroupNames) {
  const auto c = MakeContacts({"A"});
  const int64_t work = MakeGroup(QStringLiteral("Work"), {S(c[0])}, 0);
  const int64_t club = MakeGroup(QStringLiteral("Club"), {}, 1);
  TContactList l(FDB, true);
  l.LoadAll();
  l.SetGroupNames(S(c[0]), QStringLiteral("Club, New"));
  l.Store(false);
  EXPECT_EQ(Members(work), QString());
  EXPECT_EQ(Members(club), S(c[0]));
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Get(2)->Subject(), QStringLiteral("New"));
  EXPECT_EQ(Members(l.Get(2)->idItem()), S(c[0]));
}

// A collected-address list writes CollAdr=1; a normal list never shows those rows.
TEST_F(Groups, CollectedAddresses) {
  const auto normal = MakeContacts({"N"});
  const auto collected = MakeContacts({"C"}, true);
  EXPECT_EQ(Count(QStringLiteral("select CollAdr from Contacts where idContact=%1").arg(collected[0])), 1);
  EXPECT_EQ(Count(QStringLiteral("select CollAdr from Contacts where idContact=%1").arg(normal[0])), 0);
  TContactList l(FDB, false);
  l.LoadAll();
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Get(0)->idItem(), normal[0]);
  TContactList coll(FDB, false, true);
  coll.LoadAll();
  ASSERT_EQ(coll.Count(), 1);
  coll.Get(0)->SetFieldByID(cfLastName, QStringLiteral("X"));
  coll.Store(false);
  EXPECT_EQ(Count(QStringLiteral("select CollAdr from Contacts where idContact=%1").arg(collected[0])), 1);
}

// Loading by ids keeps the order of the ids and leaves out missing, trashed and (without
// LoadPrivate) private contacts.
TEST_F(Groups, LoadByIDs) {
  const auto c = MakeContacts({"A", "B", "C", "D"});
  FDB->ExecWriteSQL(1, QStringLiteral("update Contacts set Status=1 where idContact=%1").arg(c[1]), false);
  FDB->ExecWriteSQL(1, QStringLiteral("update Contacts set ReadAccess=0 where idContact=%1").arg(c[2]), false);
  TContactList l(FDB, false);
  l.Load(QStringLiteral("%1,%2,%3,%4,12345").arg(c[3]).arg(c[2]).arg(c[1]).arg(c[0]));
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Get(0)->idItem(), c[3]);
  EXPECT_EQ(l.Get(1)->idItem(), c[2]);
  EXPECT_EQ(l.Get(2)->idItem(), c[0]);
  l.SetLoadPrivate(false);
  l.Load(QStringLiteral("%1,%2").arg(c[2]).arg(c[0]));
  ASSERT_EQ(l.Count(), 1);
  TContactList trash(FDB, false, false, true);
  trash.Load(S(c[1]));
  EXPECT_EQ(trash.Count(), 1);
  EXPECT_THROW(l.Load(QStringLiteral("1 or 1=1")), EQIROError);

  const int64_t g = MakeGroup(QStringLiteral("G"), {S(c[0]), S(c[3])}, 0);
  TContactList members(FDB, false);
  members.LoadGroups(S(g));
  EXPECT_EQ(members.Count(), 2);
}

// Orders under a group are written for its members only and read back.
TEST_F(Groups, PerParentOrder) {
  const auto c = MakeContacts({"A", "B"});
  const int64_t g = MakeGroup(QStringLiteral("G"), {S(c[1])}, 0);
  TContactList groups(FDB, true);
  groups.LoadAll();
  TContactList l(FDB, false);
  l.LoadAll();
  l.FindItem(c[0])->SetIndex(5);
  l.FindItem(c[1])->SetIndex(7);
  l.StoreIndex(groups.GroupAt(0));
  EXPECT_EQ(Count(QStringLiteral("select count(*) from IndexView where idParent=%1").arg(g)), 1);
  TContactList again(Open(), false);
  again.LoadAll();
  again.LoadIndex(nullptr);
  EXPECT_EQ(again.FindItem(c[1])->Index(), 0);
  TContactList groups2(again.DB(), true);
  groups2.LoadAll();
  again.LoadIndex(groups2.GroupAt(0));
  EXPECT_EQ(again.FindItem(c[1])->Index(), 7);
  EXPECT_FALSE(again.FindItem(c[1])->UserDataModified());
}

// Writing the orders again keeps the rows of contacts whose order did not change and drops
// the rows of contacts that are no longer in the list.
TEST_F(Groups, StoreIndexKeepsUnchangedOrders) {
  const auto c = MakeContacts({"A", "B", "C"});
  TContactList l(FDB, false);
  l.LoadAll();
  l.FindItem(c[0])->SetIndex(5);
  l.FindItem(c[1])->SetIndex(7);
  l.FindItem(c[2])->SetIndex(9);
  l.StoreIndex(nullptr);

  TContactList again(Open(), false);
  again.Load(S(c[0]) + u',' + S(c[1]));  // C is not in this list
  again.LoadIndex(nullptr);
  again.FindItem(c[0])->SetIndex(3);
  again.StoreIndex(nullptr);

  TContactList third(Open(), false);
  third.LoadAll();
  third.LoadIndex(nullptr);
  EXPECT_EQ(third.FindItem(c[0])->Index(), 3);
  EXPECT_EQ(third.FindItem(c[1])->Index(), 7);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from IndexView where idParent=0 and idItem=%1").arg(c[2])), 0);
}

// The list stream carries the field definitions and the items; read into another list of the
// same database it gives equal items, and members of groups come along.
TEST_F(Groups, ListStream) {
  const auto c = MakeContacts({"A", "B"});
  MakeGroup(QStringLiteral("G"), {S(c[0]), S(c[1])}, 0);
  TContactList l(FDB, true);
  l.LoadAll();
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  l.StoreToStream(buf);
  buf.seek(0);
  TContactList copy(FDB, true);
  copy.LoadFromStream(buf);
  ASSERT_EQ(copy.Count(), 1);
  auto* g = copy.GroupAt(0);
  EXPECT_NE(g->idItem(), l.Get(0)->idItem());  // the stored group stays: a new one is made
  EXPECT_EQ(g->Subject(), QStringLiteral("G"));
  // Into another database the group keeps its id and brings its members.
  FOpened.push_back(OpenTestDB(CopyTemplateDatabase(TempPath(QStringLiteral("o.qiro")))));
  FOpened.back()->Rights() = TUserRights{-1, -1, true, false, false, false};
  buf.seek(0);
  TContactList other(FOpened.back().get(), true);
  other.LoadFromStream(buf);
  ASSERT_EQ(other.Count(), 1);
  EXPECT_EQ(other.Get(0)->idItem(), l.Get(0)->idItem());
  EXPECT_EQ(other.GroupAt(0)->GetContacts().size(), 2u);
  EXPECT_TRUE(other.GroupAt(0)->ContactsModified());

  TContactList contacts(FDB, false);
  contacts.LoadAll();
  contacts.Get(0)->SetFieldByID(cfNotes, QStringLiteral("two\r\nlines|and \"quotes\""));
  QBuffer b2;
  b2.open(QIODevice::ReadWrite);
  contacts.StoreToStream(b2);
  b2.seek(0);
  TContactList c2(FDB, false);
  c2.LoadFromStream(b2);
  ASSERT_EQ(c2.Count(), 2);
  EXPECT_EQ(c2.Get(0)->GetFieldByID(cfNotes), QStringLiteral("two\r\nlines|and \"quotes\""));
  EXPECT_TRUE(c2.Get(0)->IsEqual(*contacts.Get(0)));
}

// Another user's contact and group that this user may not write keep their values, account,
// picture and members whatever the setters are asked.
TEST_F(Groups, ReadOnlyItemsKeepTheirContent) {
  const auto c = MakeContacts({"Mine"});
  const int64_t g = MakeGroup(QStringLiteral("G"), {S(c[0])}, 0);
  TDB* other = Open();
  other->Rights() = TUserRights{2, 0, false, false, false, false};  // may write nothing

  TContactList contacts(other, false);
  contacts.LoadAll();
  TContact* r = contacts.FindItem(c[0]);
  ASSERT_TRUE(r && r->NetworkReadOnly());
  r->SetFieldByID(cfFirstName, QStringLiteral("Changed"));
  r->SetFieldByIDHTML(cfNotes, QStringLiteral("<b>x</b>"));
  r->SetField(0, QStringLiteral("Changed"));
  r->SetFullName(QStringLiteral("New Name"));
  r->SetidAccount(7);
  TContactPicture pic;
  pic.LoadFromBytes(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452"));
  r->SetPicture(&pic);
  EXPECT_EQ(r->GetFieldByID(cfFirstName), QStringLiteral("Mine"));
  EXPECT_EQ(r->idAccount(), 1);
  EXPECT_FALSE(r->HasPicture());
  EXPECT_FALSE(r->Modified());

  TContactList groups(other, true);
  groups.LoadAll();
  TContactGroup* rg = groups.GroupAt(0);
  ASSERT_TRUE(rg->NetworkReadOnly());
  rg->AddContact(QStringLiteral("42"));
  rg->DeleteContact(S(c[0]));
  rg->SetContacts({});
  EXPECT_FALSE(rg->ContactsModified());
  EXPECT_EQ(Members(g), S(c[0]));
}

// Pasting a parent group and its child into the database that holds them gives both new ids
// and keeps the child under the new parent; a group whose parent is not pasted becomes a root.
TEST_F(Groups, PastedGroupTreeKeepsItsShape) {
  TContactList l(FDB, true);
  TContact* parent = l.AddNew();
  parent->SetFieldByID(cfGroupName, QStringLiteral("Parent"));
  TContact* child = l.AddNew();
  child->SetFieldByID(cfGroupName, QStringLiteral("Child"));
  child->SetidParent(parent->idItem());
  TContact* orphan = l.AddNew();
  orphan->SetFieldByID(cfGroupName, QStringLiteral("Orphan"));
  orphan->SetidParent(parent->idItem());
  l.Store(false);

  TContactList part(FDB, true);
  part.LoadAll();
  part.Delete(part.IndexOfItem(QStringLiteral("Parent")));
  TContactList pasted(FDB, true);
  for (bool withParent : {true, false}) {
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    (withParent ? l : part).StoreToStream(buf);
    buf.seek(0);
    pasted.LoadFromStream(buf);
    TContact* p = pasted.FindItem(QStringLiteral("Parent"));
    TContact* c = pasted.FindItem(QStringLiteral("Child"));
    ASSERT_TRUE(c);
    EXPECT_NE(c->idItem(), child->idItem());
    if (withParent) {
      ASSERT_TRUE(p);
      EXPECT_NE(p->idItem(), parent->idItem());
      EXPECT_EQ(c->idParent(), p->idItem());
    } else {
      EXPECT_EQ(c->idParent(), 0);
    }
  }
}
