// The kinds' own rules: access masks through user names, categories, field definitions,
// password groups, attachments, view settings and tag colours.
#include "SyncFixture.h"
#include "foundation/Random.h"
#include "model/config/Categories.h"
#include "model/config/Users.h"
#include "model/core/Attachments.h"
#include "model/core/TagColors.h"
#include "sync/SyncAccess.h"

namespace {

void InsertUser(TDB& DB, const QString& Name, int64_t Mask) {
  DB.StartTransaction(1);
  TSQLRef q = DB.PrepareWriteSQL(1, QStringLiteral("insert into Users (LastChanged,ReadAccessMask,WriteAccessMask,Name,"
                                                   "EditCategory,EditContField,EditNoteIcon,FullAccess,UserActive,"
                                                   "FullName,UserMask) values('1.1.2020',:P0,:P1,:P2,0,0,0,0,1,'',:P3) /*$NoCr*/"));
  q->Params(0).SetInt64(Mask);
  q->Params(1).SetInt64(Mask);
  q->Params(2).SetBytes(Name.toLatin1());
  q->Params(3).SetInt64(Mask);
  q->ExecQuery();
  DB.CommitTransaction(1);
}

/// A stored password group under Parent (0: at the top); its id.
int64_t AddPassGroup(TDB& DB, const QString& Title, int64_t Parent = 0) {
  TPassGroupList g(&DB);
  g.LoadAll();
  TPassGroup* p = g.AddNew();
  p->SetTitle(Title);
  p->SetidParent(Parent);
  g.Store(false);
  return p->idItem();
}

}  // namespace

// Each set bit becomes the bit of the target's namesake of its user; bits without one are
// dropped; all 64 bits are looked at; 0 and all ones pass unchanged.
TEST_F(SyncTest, ConvertAccessTranslatesEveryBitByUserName) {
  InsertUser(DB(1), QStringLiteral("ALICE"), int64_t(1) << 5);
  InsertUser(DB(1), QStringLiteral("BOB"), int64_t(1) << 40);
  InsertUser(DB(1), QStringLiteral("alone"), int64_t(1) << 7);
  InsertUser(DB(2), QStringLiteral("ALICE"), int64_t(1) << 9);
  InsertUser(DB(2), QStringLiteral("BOB"), int64_t(1) << 63);
  InsertUser(DB(2), QStringLiteral("bob"), int64_t(1) << 10);
  TUserList u1(&DB(1)), u2(&DB(2));
  u1.Load();
  u2.Load();
  const uint64_t all = ~uint64_t(0);
  struct {
    uint64_t in, out;
  } cases[] = {
      {0, 0},
      {all, all},
      {uint64_t(1) << 5, uint64_t(1) << 9},
      {uint64_t(1) << 40, uint64_t(1) << 63},
      {(uint64_t(1) << 5) | (uint64_t(1) << 7) | (uint64_t(1) << 40), (uint64_t(1) << 9) | (uint64_t(1) << 63)},
      {uint64_t(1) << 7, 0},  // no namesake
      {uint64_t(1) << 33, 0},  // no user at all
  };
  for (auto& c : cases) EXPECT_EQ(ConvertAccess(u1, u2, c.in), c.out) << c.in;
  EXPECT_EQ(ConvertAccess(u2, u1, uint64_t(1) << 63), uint64_t(1) << 40);
}

// Users known on one side are made on the other (both administrators here); an item's mask
// names the same people on both sides afterwards.
TEST_F(SyncTest, UsersAreMergedAndItemMasksFollowTheirNames) {
  InsertUser(DB(1), QStringLiteral("ALICE"), int64_t(1) << 3);
  InsertUser(DB(2), QStringLiteral("BOB"), int64_t(1) << 3);
  Reopen();
  AddContact(1, "Ann", "Lee");
  ChangeContact(1, "Ann", [](TContact& c) { c.SetAccess(uint64_t(1) << 3); });
  ASSERT_TRUE(Sync(sdBoth));

  TUserList u1(&DB(1)), u2(&DB(2));
  u1.Load();
  u2.Load();
  ASSERT_TRUE(u1.FindUser(QStringLiteral("BOB")));
  ASSERT_TRUE(u2.FindUser(QStringLiteral("ALICE")));
  const int64_t alice2 = u2.FindUser(QStringLiteral("ALICE"))->Mask();
  EXPECT_NE(alice2, int64_t(1) << 3);
  TContactList l(&DB(2), false);
  l.LoadAll();
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l[0]->Access(), static_cast<uint64_t>(alice2));
  // Users pair by name and nothing changes on a second run.
  const TSnapshot s = Snapshot();
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Snapshot(), s);
  TUserList again(&DB(2));
  again.Load();
  EXPECT_EQ(again.Count(), u2.Count());
}

// Categories from id 100 on pair by name, the built-in ones by id; the rest is copied.
TEST_F(SyncTest, CategoriesPairByNameOrBuiltInID) {
  auto add = [this](int side, const QString& name) {
    TCategoryList l(&DB(side));
    l.Load();
    l.AddNew()->SetName(name);
    l.Store(false);
  };
  add(1, QStringLiteral("Work"));
  add(2, QStringLiteral("Work"));
  add(2, QStringLiteral("Home"));
  auto names = [this](int side) {
    TCategoryList l(&DB(side));
    l.Load(TCategoryTypes{ctCategory});
    QStringList n;
    for (int i = 0; i < l.Count(); ++i) n << l[i]->Name();
    n.sort();
    return n;
  };
  ASSERT_TRUE(Sync(sdBoth, siTasks));
  EXPECT_EQ(names(1), names(2));
  EXPECT_EQ(names(1).count(QStringLiteral("Work")), 1);
  EXPECT_EQ(names(1).count(QStringLiteral("Home")), 1);
}

// The order of categories changed on one side reaches the other: two categories swapped, one
// moved across several (every position renumbered, or the moved one alone given a free
// position); in two-way runs from either side and in one-way runs. A second run writes nothing.
TEST_F(SyncTest, CategoryOrderChangedOnOneSideReachesTheOther) {
  const auto order = [this](int Side) {
    TCategoryList l(&DB(Side));
    l.Load(TCategoryTypes{ctCategory});
    QStringList n;
    for (int i = 0; i < l.Count(); ++i) n << l[i]->Name();
    return n;
  };
  const QString rows = QStringLiteral("select idCategory,LastChanged,Name,Color,CategoryIndex from Categories");
  const QStringList names{"A", "B", "C", "D", "E"};
  // Puts the categories of the names in that order on the positions they held among
  // themselves; only a category whose position changes is changed.
  const auto reorder = [this, names](int Side, const QStringList& Order) {
    TCategoryList l(&DB(Side));
    l.Load(TCategoryTypes{ctCategory});
    std::vector<int32_t> at;
    for (const QString& n : names) at.push_back(l[l.IndexOfCategory(n)]->Index());
    std::sort(at.begin(), at.end());
    for (int i = 0; i < Order.size(); ++i) l[l.IndexOfCategory(Order[i])]->SetIndex(at[static_cast<size_t>(i)]);
    l.Store(false);
  };
  const auto moveAlone = [this](int Side) {
    TCategoryList l(&DB(Side));
    l.Load(TCategoryTypes{ctCategory});
    l[l.IndexOfCategory(QStringLiteral("A"))]->SetIndex(l[l.Count() - 1]->Index() + 7);
    l.Store(false);
  };
  struct {
    const char* Edit;
    std::function<void(int)> Change;
  } edits[] = {
      {"swap", [&](int Side) { reorder(Side, {"A", "D", "C", "B", "E"}); }},
      {"move renumbered", [&](int Side) { reorder(Side, {"E", "A", "B", "C", "D"}); }},
      {"move alone", moveAlone},
  };
  struct {
    size_t Edit;
    uint8_t Direction;
    int Side;
  } runs[] = {{0, sdBoth, 1},     {0, sdBoth, 2},     {0, sdToSecond, 1}, {0, sdToFirst, 2},
              {1, sdBoth, 2},     {1, sdToSecond, 1}, {1, sdToFirst, 2},  {2, sdBoth, 1}};
  for (const auto& r : runs) {
    const auto& e = edits[r.Edit];
    SCOPED_TRACE(testing::Message() << e.Edit << ", direction " << int(r.Direction) << ", changed on " << r.Side);
    SetUp();
    {
      TCategoryList l(&DB(1));
      l.Load();
      for (const QString& n : names) l.AddNew()->SetName(n);
      l.Store(false);
    }
    Tick();
    ASSERT_TRUE(Sync(sdBoth, siTasks));
    ASSERT_EQ(order(1), order(2));
    const QStringList before = order(1);
    e.Change(r.Side);
    Tick();
    const QStringList changed = order(r.Side);
    ASSERT_NE(changed, before);
    ASSERT_TRUE(Sync(r.Direction, siTasks));
    EXPECT_EQ(order(1), changed);
    EXPECT_EQ(order(2), changed);
    const QStringList stored[] = {{}, Rows(1, rows), Rows(2, rows)};
    ASSERT_TRUE(Sync(r.Direction, siTasks));
    for (int side : {1, 2}) EXPECT_EQ(Rows(side, rows), stored[side]) << side;
  }
}

// A private item is no part of a run without IncludePrivate, one-way runs with AllowDelete
// included, in every kind. On the target: an item made private after it was paired (made on
// either side), one made private whose partner the source then deleted, and one made private
// before any run stay; so does a public item (or container) that holds a private one, of the
// target's own or one whose partner the source deleted, as its deletion would take the private
// one along. A public item of the target's own goes (the run does delete).
TEST_F(SyncTest, OneWayRunsDeleteNoPrivateItemOfTheTarget) {
  using TItems = std::unique_ptr<TQIROItemList>;
  struct TKind {
    const char* Name;
    int32_t Items;
    std::function<TItems(TDB&)> Load;
    std::function<QString(TQIROItem&)> Title;
    /// Adds an item under Parent (0: none; kinds without parents never get one).
    std::function<void(TDB&, const QString&, int64_t)> Add;
    bool Parents = false;
    /// Containers: puts a private item of their contents into one.
    std::function<void(TDB&, TQIROItem&)> AddPrivateIn = {};
  };
  const auto subject = [](TQIROItem& i) { return i.Subject(); };
  const TKind kinds[] = {
      {"contacts", siContacts,
       [](TDB& db) {
         auto l = std::make_unique<TContactList>(&db, false);
         l->LoadAll();
         return TItems(std::move(l));
       },
       [](TQIROItem& i) { return static_cast<TContact&>(i).GetFieldByID(cfFirstName); },
       [](TDB& db, const QString& t, int64_t) {
         TContactList l(&db, false);
         l.AddNew()->SetFieldByID(cfFirstName, t);
         l.Store(false);
       }},
      {"groups", siContacts,
       [](TDB& db) {
         auto l = std::make_unique<TContactList>(&db, true);
         l->LoadAll();
         return TItems(std::move(l));
       },
       [](TQIROItem& i) { return static_cast<TContact&>(i).GetFieldByID(cfGroupName); },
       [](TDB& db, const QString& t, int64_t parent) {
         TContactList l(&db, true);
         l.LoadAll();
         TContact* g = l.AddNew();
         g->SetFieldByID(cfGroupName, t);
         if (parent) g->SetidParent(parent);
         l.Store(false);
       },
       true},
      {"notes", siNotes,
       [](TDB& db) {
         auto l = std::make_unique<TNoteList>(&db, false);
         l->LoadAll();
         return TItems(std::move(l));
       },
       subject,
       [](TDB& db, const QString& t, int64_t parent) {
         TNoteList l(&db, false);
         l.LoadAll();
         TNote* n = l.AddNew();
         n->SetTitle(t);
         if (parent) n->SetidParent(parent);
         TNoteTab* tab = n->Tabs().AddNew();
         tab->SetName(QStringLiteral("Main"));
         tab->SetText(t);
         l.Store(false);
       },
       true},
      {"note trees", siNotes,
       [](TDB& db) {
         auto l = std::make_unique<TNoteTreeInfoList>(&db);
         l->Load();
         return TItems(std::move(l));
       },
       subject,
       [](TDB& db, const QString& t, int64_t) {
         TNoteTreeInfoList l(&db);
         l.Load();
         l.AddNew()->SetName(t);
         l.Store(false);
       },
       false,
       [](TDB& db, TQIROItem& c) {
         TNoteList l(&db, false);
         l.LoadAll();
         TNote* n = l.AddNew();
         n->SetTitle(QStringLiteral("Inside"));
         n->SetidTree(static_cast<TTreeInfo&>(c).idTree());
         n->SetAccess(0);
         TNoteTab* tab = n->Tabs().AddNew();
         tab->SetName(QStringLiteral("Main"));
         tab->SetText(QStringLiteral("inside"));
         l.Store(false);
       }},
      {"tasks", siTasks,
       [](TDB& db) {
         auto l = std::make_unique<TTaskList>(&db);
         l->LoadAll();
         return TItems(std::move(l));
       },
       [](TQIROItem& i) { return static_cast<TTask&>(i).Title(); },
       [](TDB& db, const QString& t, int64_t) {
         TTaskList l(&db);
         TTask* x = l.AddNew();
         x->SetTitle(t);
         x->SetStartTime(EncodeDateTime(2025, 4, 2, 9, 0));
         x->SetEndTime(EncodeDateTime(2025, 4, 2, 10, 0));
         l.Store(false, false);
       }},
      {"calendars", siTasks,
       [](TDB& db) {
         auto l = std::make_unique<TCalendarList>(&db);
         l->LoadAll();
         return TItems(std::move(l));
       },
       [](TQIROItem& i) { return static_cast<TCalendar&>(i).Name(); },
       [](TDB& db, const QString& t, int64_t) {
         TCalendarList l(&db);
         l.LoadAll();
         l.AddNew()->SetName(t);
         l.Store(false);
       },
       false,
       [](TDB& db, TQIROItem& c) {
         TTaskList l(&db);
         TTask* x = l.AddNew();
         x->SetTitle(QStringLiteral("Inside"));
         x->SetStartTime(EncodeDateTime(2025, 4, 5, 9, 0));
         x->SetEndTime(EncodeDateTime(2025, 4, 5, 10, 0));
         x->SetidCalendar(static_cast<TCalendar&>(c).idCalendar());
         x->SetAccess(0);
         l.Store(false, false);
       }},
      {"to-dos", siToDos,
       [](TDB& db) {
         auto l = std::make_unique<TToDoList>(&db);
         l->LoadAll();
         return TItems(std::move(l));
       },
       [](TQIROItem& i) { return static_cast<TToDo&>(i).Title(); },
       [](TDB& db, const QString& t, int64_t parent) {
         TToDoList l(&db);
         l.LoadAll();
         TToDo* x = l.AddNew();
         x->SetTitle(t);
         x->SetDueDate(EncodeDateTime(2025, 4, 3));
         if (parent) x->SetidParent(parent);
         l.Store(false, false);
       },
       true},
      {"to-do lists", siToDos,
       [](TDB& db) {
         auto l = std::make_unique<TToDoListInfoList>(&db);
         l->LoadAll();
         return TItems(std::move(l));
       },
       subject,
       [](TDB& db, const QString& t, int64_t) {
         TToDoListInfoList l(&db);
         l.LoadAll();
         l.AddNew()->SetName(t);
         l.Store(false);
       },
       false,
       [](TDB& db, TQIROItem& c) {
         TToDoList l(&db);
         l.LoadAll();
         TToDo* x = l.AddNew();
         x->SetTitle(QStringLiteral("Inside"));
         x->SetidList(static_cast<TTreeInfo&>(c).idTree());
         x->SetAccess(0);
         l.Store(false, false);
       }},
      {"password entries", siPassEntries,
       [](TDB& db) {
         auto l = std::make_unique<TPassEntryList>(&db);
         l->LoadAll();
         return TItems(std::move(l));
       },
       [](TQIROItem& i) { return static_cast<TPassEntry&>(i).GetFieldByID(pfTitle); },
       [](TDB& db, const QString& t, int64_t) {
         TPassEntryList l(&db);
         l.LoadAll();
         l.AddNew()->SetFieldByID(pfTitle, t);
         l.Store(false);
       }},
      {"password groups", siPassEntries,
       [](TDB& db) {
         auto l = std::make_unique<TPassGroupList>(&db);
         l->LoadAll();
         return TItems(std::move(l));
       },
       subject, [](TDB& db, const QString& t, int64_t parent) { AddPassGroup(db, t, parent); }, true},
  };
  for (const TKind& k : kinds)
    for (int target : {1, 2}) {
      SCOPED_TRACE(testing::Message() << k.Name << ", target side " << target);
      SetUp();
      const int source = 3 - target;
      const auto find = [&](TQIROItemList& l, const QString& Title) -> TQIROItem* {
        for (int i = 0; i < l.Count(); ++i)
          if (k.Title(*l.Get(i)) == Title) return l.Get(i);
        return nullptr;
      };
      const auto idOf = [&](int Side, const QString& Title) {
        TItems l = k.Load(DB(Side));
        TQIROItem* i = find(*l, Title);
        return i ? i->idItem() : int64_t(0);
      };
      const auto makePrivate = [&](int Side, const QString& Title) {
        TItems l = k.Load(DB(Side));
        TQIROItem* i = find(*l, Title);
        ASSERT_TRUE(i) << Title.toStdString();
        i->SetAccess(0);
        i->Store(false);
        Tick();
      };
      const auto live = [&](int Side) {
        TItems l = k.Load(DB(Side));
        QStringList out;
        for (int i = 0; i < l->Count(); ++i) out << k.Title(*l->Get(i));
        return out;
      };
      k.Add(DB(target), QStringLiteral("Paired"), 0);
      k.Add(DB(target), QStringLiteral("Gone"), 0);
      k.Add(DB(source), QStringLiteral("Copied"), 0);
      const bool holds = k.Parents || k.AddPrivateIn;
      if (holds) k.Add(DB(target), QStringLiteral("Doomed"), 0);
      Tick();
      ASSERT_TRUE(Sync(sdBoth, k.Items));
      ASSERT_TRUE(live(source).contains(QStringLiteral("Gone")));
      for (const char* t : {"Paired", "Gone", "Copied"}) makePrivate(target, QLatin1String(t));
      for (const char* t : {"Gone", "Doomed"}) {
        TItems l = k.Load(DB(source));
        if (TQIROItem* i = find(*l, QLatin1String(t))) l->DeleteItems(QString::number(i->idItem()), true, false);
      }
      k.Add(DB(target), QStringLiteral("Own"), 0);
      Tick();
      makePrivate(target, QStringLiteral("Own"));
      k.Add(DB(target), QStringLiteral("Public"), 0);
      QStringList kept{"Paired", "Gone", "Copied", "Own"};
      if (k.Parents) {
        k.Add(DB(target), QStringLiteral("Parent"), 0);
        k.Add(DB(target), QStringLiteral("Child"), idOf(target, QStringLiteral("Parent")));
        k.Add(DB(target), QStringLiteral("Under"), idOf(target, QStringLiteral("Doomed")));
        Tick();
        makePrivate(target, QStringLiteral("Child"));
        makePrivate(target, QStringLiteral("Under"));
        kept << QStringLiteral("Parent") << QStringLiteral("Child") << QStringLiteral("Doomed") << QStringLiteral("Under");
      }
      if (k.AddPrivateIn) {
        k.Add(DB(target), QStringLiteral("Parent"), 0);
        for (const char* t : {"Parent", "Doomed"}) {
          TItems l = k.Load(DB(target));
          k.AddPrivateIn(DB(target), *find(*l, QLatin1String(t)));
        }
        kept << QStringLiteral("Parent") << QStringLiteral("Doomed");
      }
      Tick();

      IncludePrivate = false;
      ASSERT_TRUE(Sync(target == 1 ? sdToFirst : sdToSecond, k.Items, true));
      const QStringList after = live(target);
      for (const QString& t : kept) EXPECT_TRUE(after.contains(t)) << t.toStdString();
      EXPECT_FALSE(after.contains(QStringLiteral("Public")));
    }
}

// A field definition added on one side is made on the other (a user field gets an id of its
// own there) and contact values follow under the partner's id.
TEST_F(SyncTest, NewContactFieldsAndTheirValuesReachTheOtherSide) {
  int32_t id1 = 0;
  WithContacts(1, [&](TContactList& l) {
    const int p = l.Fields().AddField(QStringLiteral("Pet name"), CreateID(10000));
    ASSERT_GE(p, 0);
    id1 = l.Fields()[p]->idField();
    TContact* c = l.AddNew();
    c->SetFieldByID(cfFirstName, QStringLiteral("Ann"));
    c->SetFieldByID(id1, QStringLiteral("Annie"));
  });
  Tick();
  ASSERT_TRUE(Sync(sdBoth));
  TContactList l(&DB(2), false);
  l.LoadAll();
  const int p = l.Fields().IndexOfFieldByName(QStringLiteral("Pet name"));
  ASSERT_GE(p, 0);
  const int32_t id2 = l.Fields()[p]->idField();
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l[0]->GetFieldByID(id2), QStringLiteral("Annie"));
  const TSnapshot s = Snapshot();
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Snapshot(), s);
}

// A copied group keeps only the members whose entries were synchronized, and an icon without
// a partner becomes 0.
TEST_F(SyncTest, PasswordGroupCopiesDropUnsynchronizedMembers) {
  const int64_t open = AddEntry(1, "mail", "ann", "pw1");
  const int64_t hidden = AddEntry(1, "bank", "ann", "pw2");
  {
    TPassEntryList l(&DB(1));
    l.LoadAll();
    l.FindItem(hidden)->SetAccess(0);
    l.Store(false);
  }
  {
    TPassGroupList g(&DB(1));
    g.LoadAll();
    TPassGroup* group = g.AddNew();
    group->SetTitle(QStringLiteral("Web"));
    group->SetIconIndex(5);
    group->AddPassEntry(QString::number(open));
    group->AddPassEntry(QString::number(hidden));
    g.Store(false);
  }
  Tick();
  IncludePrivate = false;
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(Entries(2), QStringList{QStringLiteral("mail|ann|pw1")});
  TPassGroupList g(&DB(2));
  g.LoadAll();
  ASSERT_EQ(g.Count(), 1);
  EXPECT_EQ(g[0]->Title(), QStringLiteral("Web"));
  EXPECT_EQ(g[0]->IconIndex(), 0);
  TPassEntryList e(&DB(2));
  e.LoadAll();
  ASSERT_EQ(e.Count(), 1);
  EXPECT_EQ(g[0]->PassEntries(), std::set<QString>{QString::number(e[0]->idItem())});
}

// An attachment follows its contact to the other side, data included; a second run leaves it.
TEST_F(SyncTest, AttachmentsFollowTheirPairedParents) {
  const int64_t id = AddContact(1, "Ann", "Lee");
  Attach(1, id, QStringLiteral("card.txt"), QByteArray(1000, 'x'));
  ASSERT_TRUE(Sync(sdBoth));
  TContactList l(&DB(2), false);
  l.LoadAll();
  ASSERT_EQ(l.Count(), 1);
  TAttachmentList a(&DB(2), l[0]->idItem());
  a.Load(true);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0]->FileName(), QStringLiteral("card.txt"));
  EXPECT_EQ(a[0]->DataStream(), QByteArray(1000, 'x'));
  const int rows = DB(2).ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentEditView"));
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(DB(2).ReadFieldAsInteger(QStringLiteral("select count(*) from AttachmentEditView")), rows);
}

// One-way runs copy the view settings with user-defined fields, containers and the selection
// translated; "~" and the sign of a sort field are kept; two-way runs leave them alone.
TEST_F(SyncTest, ViewSettingsAreCopiedInOneWayRunsWithTranslatedIDs) {
  int32_t field1 = 0;
  WithContacts(1, [&](TContactList& l) {
    field1 = l.Fields()[l.Fields().AddField(QStringLiteral("Pet name"), 2005)]->idField();
    l.AddNew()->SetFieldByID(cfFirstName, QStringLiteral("Ann"));
  });
  int64_t contact = 0;
  {
    TContactList l(&DB(1), false);
    l.LoadAll();
    contact = l[0]->idItem();
  }
  DB(1).ExecSQLStrings(1, QStringLiteral("insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) "
                                         "values(%1,0,1,80,2,1);"
                                         "insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) "
                                         "values(3,0,1,50,1,1);"
                                         "insert into ViewParamView (idParent,SortFields,SelectedItem,idView) "
                                         "values(0,'~-%1,3',%2,1);")
                              .arg(field1)
                              .arg(contact),
                       false, false);
  Tick();
  ASSERT_TRUE(Sync(sdBoth));
  EXPECT_EQ(DB(2).ReadFieldAsInteger(QStringLiteral("select count(*) from ViewParamView where idView=1")), 0);

  ASSERT_TRUE(Sync(sdToSecond));
  TContactList l(&DB(2), false);
  l.LoadAll();
  ASSERT_EQ(l.Count(), 1);
  const int32_t field2 = l.Fields()[l.Fields().IndexOfFieldByName(QStringLiteral("Pet name"))]->idField();
  ASSERT_NE(field2, field1);
  EXPECT_EQ(DB(2).ReadFieldAsString(QStringLiteral("select SortFields from ViewParamView where idView=1")),
            QStringLiteral("~-%1,3").arg(field2));
  EXPECT_EQ(DB(2).ReadFieldAsInt64(QStringLiteral("select SelectedItem from ViewParamView where idView=1")), l[0]->idItem());
  const QString rows = QStringLiteral("select count(*) from FieldEditView where idTable=1 and idField=%1");
  EXPECT_GE(DB(2).ReadFieldAsInteger(rows.arg(field2)), 1);
  EXPECT_EQ(DB(2).ReadFieldAsInteger(rows.arg(field1)), 0);
}

// Two-way: each side keeps its own colour of a shared tag and learns the tags it lacks.
TEST_F(SyncTest, TagColoursMergeInTwoWayRuns) {
  DB(1).ExecSQLStrings(1, QStringLiteral("insert into TagColors (Tag,Color) values('red',1);"
                                         "insert into TagColors (Tag,Color) values('both',2);"),
                       false, false);
  DB(2).ExecSQLStrings(1, QStringLiteral("insert into TagColors (Tag,Color) values('blue',3);"
                                         "insert into TagColors (Tag,Color) values('both',4);"),
                       false, false);
  ASSERT_TRUE(Sync(sdBoth, 0));
  auto colours = [this](int side) {
    QStringList out;
    TSQLRef q = DB(side).ExecReadSQL(QStringLiteral("select Tag,Color from TagColors order by Tag"));
    while (!q->Eof()) {
      out << q->Field(0).AsString() + u'=' + QString::number(q->Field(1).AsInteger());
      q->Next();
    }
    q->Close();
    return out;
  };
  EXPECT_EQ(colours(1), (QStringList{"blue=3", "both=2", "red=1"}));
  EXPECT_EQ(colours(2), (QStringList{"blue=3", "both=4", "red=1"}));
}

// A group moved out of its parent on one side, and the parent then deleted there: the other
// side trashes the parent alone and moves the child out, as on the side where it happened.
TEST_F(SyncTest, ParentDeletedAfterItsChildMovedOutKeepsTheChild) {
  AddPassGroup(DB(1), QStringLiteral("Mail"), AddPassGroup(DB(1), QStringLiteral("Web")));
  Tick();
  ASSERT_TRUE(Sync(sdBoth, siPassEntries));
  {
    TPassGroupList g(&DB(2));
    g.LoadAll();
    ASSERT_EQ(g.Count(), 2);
    for (int i = 0; i < g.Count(); ++i)
      if (g[i]->Title() == QLatin1String("Mail")) g[i]->SetidParent(0);
    g.Store(false);
    Tick();
    for (int i = 0; i < g.Count(); ++i)
      if (g[i]->Title() == QLatin1String("Web")) g.DeleteItems(QString::number(g[i]->idItem()), true, false);
  }
  Tick();
  ASSERT_TRUE(Sync(sdBoth, siPassEntries));
  for (int side : {1, 2}) {
    TPassGroupList g(&DB(side));
    g.LoadAll();
    ASSERT_EQ(g.Count(), 1) << "side " << side;
    EXPECT_EQ(g[0]->Title(), QStringLiteral("Mail"));
    EXPECT_EQ(g[0]->idParent(), 0);
  }
}

// A group made on one side under a parent the other side deleted goes to trash with the
// parent (as the deletion of the parent there would take it), and is not copied.
TEST_F(SyncTest, ChildMadeUnderAParentDeletedElsewhereGoesToTrashWithIt) {
  const int64_t parent = AddPassGroup(DB(1), QStringLiteral("Web"));
  Tick();
  ASSERT_TRUE(Sync(sdBoth, siPassEntries));
  AddPassGroup(DB(1), QStringLiteral("Mail"), parent);
  {
    TPassGroupList g(&DB(2));
    g.LoadAll();
    ASSERT_EQ(g.Count(), 1);
    g.DeleteItems(QString::number(g[0]->idItem()), true, false);
  }
  Tick();
  ASSERT_TRUE(Sync(sdBoth, siPassEntries));
  for (int side : {1, 2}) {
    TPassGroupList g(&DB(side));
    g.LoadAll();
    EXPECT_EQ(g.Count(), 0) << "side " << side;
  }
  EXPECT_EQ(DB(1).ReadFieldAsInteger(QStringLiteral("select count(*) from PassGroups where Deleted is not null and Subject='Mail'")), 1);
}

// Paired records that did not change are read without their content; a deletion carried over
// to them still has what it needs. Deleted on the first side: two contacts, a password entry
// and a group with a subgroup. On the second side, whose user may write only some records and
// which exports public records alone, the writable contact, the entry and both groups go to the
// trash (each group with its path, every other column as it was); the contact that user may not
// write stays.
TEST_F(SyncTest, DeletionsReachRecordsTheRunDidNotReadWhole) {
  const int64_t ann = AddContact(1, "Ann", "Lee", QStringLiteral("Acme"));
  const int64_t bob = AddContact(1, "Bob", "Ray");
  const int64_t entry = AddEntry(1, "mail", "ann", "pw1");
  int64_t top = 0, sub = 0;
  WithContacts(
      1,
      [&](TContactList& l) {
        TContact* g = l.AddNew();
        g->SetFieldByID(cfGroupName, QStringLiteral("Friends"));
        top = g->idItem();
        TContact* s = l.AddNew();
        s->SetFieldByID(cfGroupName, QStringLiteral("Close"));
        s->SetidParent(top);
        sub = s->idItem();
      },
      true);
  Tick();
  ASSERT_TRUE(Sync(sdBoth));

  const auto partner = [&](int64_t id) {
    return DB(2).ReadFieldAsInt64(
        QStringLiteral("select idRecord from SyncInfoView where idLocalRecord=%1").arg(id));
  };
  const int64_t ann2 = partner(ann), bob2 = partner(bob), entry2 = partner(entry), top2 = partner(top),
                sub2 = partner(sub);
  for (int64_t id : {ann2, bob2, entry2, top2, sub2}) ASSERT_NE(id, 0);
  // Bob: not in the second user's write mask (the time stays, so the pair still sees the record
  // unchanged).
  DB(2).ExecWriteSQL(1, QStringLiteral("update ContactEditView set WriteAccess=1,LastChanged=LastChanged where idContact=:P0"),
                     bob2, false);
  const QString columns = QStringLiteral("Created,LastChanged,Subject,FieldsData,FieldsData2,Tags,idAccount,AvaColor,"
                                         "ReadAccess,WriteAccess");
  const auto contactRow = [&](int64_t id) {
    return Rows(2, QStringLiteral("select %1 from Contacts where idContact=%2").arg(columns).arg(id));
  };
  const QStringList annBefore = contactRow(ann2);
  const QStringList entryBefore = Rows(2, QStringLiteral("select Created,LastChanged,Subject,FieldsData,IconIndex "
                                                         "from PassEntries where idPassEntry=%1").arg(entry2));
  Tick();
  TrashContact(1, "Ann");
  TrashContact(1, "Bob");
  {
    TPassEntryList l(&DB(1));
    l.LoadAll();
    l.DeleteItems(QString::number(entry), true, false);
  }
  {
    TContactList l(&DB(1), true);
    l.LoadAll();
    l.DeleteItems(QString::number(top), true, false);
  }
  Tick();

  TUserRights user;
  user.UserMask = 2;
  user.WriteAccessMask = 2;
  user.FullAccess = false;
  DB(2).Rights() = user;
  DB(2).SetUserID(7);  // not the editor of any record there
  IncludePrivate = false;
  ASSERT_TRUE(Sync(sdBoth));

  const auto trashed = [&](const QString& Table, const QString& Key, int64_t id) {
    return Rows(2, QStringLiteral("select Status,Path from %1 where %2=%3").arg(Table, Key).arg(id));
  };
  EXPECT_EQ(trashed("Contacts", "idContact", ann2), QStringList{QStringLiteral("1|\\")});
  EXPECT_EQ(trashed("Contacts", "idContact", bob2), QStringList{QStringLiteral("0|")});
  EXPECT_EQ(trashed("PassEntries", "idPassEntry", entry2), QStringList{QStringLiteral("1|\\")});
  EXPECT_EQ(trashed("Groups", "idContact", top2), QStringList{QStringLiteral("1|\\")});
  EXPECT_EQ(trashed("Groups", "idContact", sub2), QStringList{QStringLiteral("1|\\Friends\\")});
  EXPECT_EQ(contactRow(ann2), annBefore);
  EXPECT_EQ(Rows(2, QStringLiteral("select Created,LastChanged,Subject,FieldsData,IconIndex from PassEntries "
                                   "where idPassEntry=%1").arg(entry2)),
            entryBefore);
}
