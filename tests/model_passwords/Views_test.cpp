// View settings on real databases: column settings per parent with their defaults, sort
// fields and selection, the tree order of group views.
#include "PassFixture.h"
#include "model/contacts/ContactLists.h"
#include "model/passwords/PassGroups.h"
#include "model/views/GroupView.h"
#include "model/views/Views.h"

namespace {
class Views : public PassDB {};
QIRO_PASSDB_SUITE(Views);

// The password-entry view (table 8), whose columns have default rows in a new database.
class TEntryView : public TTreeView {
 public:
  explicit TEntryView(TDB* DB) : TTreeView(DB, vidPassEntries) { FDefSortField = 3; }
  QString GetFieldName(int32_t idField) override { return QStringLiteral("F%1").arg(idField); }
  TQIROItemList* GetDataList() override { return nullptr; }
};

QStringList Ids(const TFieldList& L) {
  QStringList s;
  for (int i = 0; i < L.Count(); ++i) s << QString::number(L[i]->idField());
  return s;
}

QStringList Titles(TPassGroupList& L) {
  QStringList s;
  for (int i = 0; i < L.Count(); ++i) s << L[i]->Title();
  return s;
}
}  // namespace

// A parent without settings of its own shows the general ones; after a change of parent every
// setting is written under the new parent, and that parent then reads its own.
TEST_P(Views, ColumnSettingsPerParent) {
  TEntryView v(FDB);
  v.Load(0);
  EXPECT_FALSE(v.Modified());
  EXPECT_EQ(Ids(v.Fields()).join(u','), QStringLiteral("892,891,801,802,803,805,890,893,894,899,895"));
  TField* title = v.Fields().FindField(801);
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->Visible());
  EXPECT_EQ(title->Width(), 120);
  EXPECT_EQ(title->Index(), 2);
  EXPECT_EQ(title->Name(), QStringLiteral("F801"));
  EXPECT_FALSE(v.Fields().FindField(891)->Visible());
  EXPECT_FALSE(v.Fields().Modified());

  const int64_t parent = 4711;
  v.Load(parent);
  EXPECT_EQ(v.Fields().Count(), 11);
  EXPECT_EQ(v.Fields().FindField(801)->idParent(), 0);  // the general setting
  v.SetidParent(parent + 1);
  EXPECT_TRUE(v.Fields().Modified());
  v.Fields().FindField(801)->SetWidth(200);
  v.Store();
  EXPECT_FALSE(v.Fields().Modified());
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from FieldEditView where idTable=8 and idParent=:P0"),
                                    parent + 1),
            11);

  TEntryView again(Open());
  again.Load(parent + 1);
  ASSERT_EQ(again.Fields().Count(), 11);
  EXPECT_EQ(again.Fields().FindField(801)->Width(), 200);
  EXPECT_EQ(again.Fields().FindField(801)->idParent(), parent + 1);
  // The general settings are unchanged.
  again.Load(0);
  EXPECT_EQ(again.Fields().FindField(801)->Width(), 120);

  // Deleting a setting that has no row of its own leaves it; one with a row goes. Reset goes
  // back to the general settings.
  again.Load(parent + 1);
  const int w = again.Fields().IndexOfField(801);
  again.Fields().DeleteField(w);
  EXPECT_EQ(again.Fields().IndexOfField(801), -1);
  again.Load(parent + 2);
  again.Fields().DeleteField(again.Fields().IndexOfField(801));
  EXPECT_GE(again.Fields().IndexOfField(801), 0);
  again.Load(parent + 1);
  again.Fields().Reset();
  EXPECT_EQ(again.Fields().Count(), 11);
  EXPECT_EQ(again.Fields().FindField(801)->idParent(), 0);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from FieldEditView where idParent=:P0"), parent + 1),
            0);
}

// A stored setting without visibility and width takes the field's defaults; without a
// position it reads -1.
TEST_P(Views, NullColumnsTakeDefaults) {
  Exec(*FDB, QStringLiteral("insert into FieldEditView (idField,idTable,idParent,Visible,Width,FieldIndex) "
                            "values(891,8,0,null,null,null)"));
  TEntryView v(FDB);
  v.Load(0);
  TField* f = v.Fields().FindField(891);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->Visible());  // the default row says 0
  EXPECT_EQ(f->Width(), 28);
  EXPECT_EQ(f->Index(), -1);
  EXPECT_EQ(Ids(v.Fields()).first(), QStringLiteral("891"));  // NULL sorts first
}

// Sort fields: a field added again turns its direction; the default sort field is never
// stored; the list and the selection round-trip through the 8-bit column.
TEST_P(Views, SortFieldsAndSelection) {
  TEntryView v(FDB);
  v.Load(0);
  EXPECT_EQ(v.SortField(), 3);
  struct Case {
    QStringList Before;
    int32_t Field;
    QStringList After;
  };
  for (const Case& c : {Case{{"5"}, 5, {"-5"}}, Case{{"-5"}, 5, {"5"}}, Case{{"3"}, 5, {"3", "5"}},
                        Case{{"3", "-5"}, 5, {"3", "5"}}, Case{{}, 7, {"7"}}}) {
    v.SortFields() = c.Before;
    v.SetModified(false);
    v.AddSortFiled(c.Field);
    EXPECT_EQ(v.SortFields(), c.After) << c.Before.join(u',').toStdString();
    EXPECT_TRUE(v.Modified());
  }
  v.SortFields() = {QStringLiteral("5")};
  v.SetSortField(3);
  EXPECT_TRUE(v.SortFields().isEmpty());
  v.SetModified(false);
  v.SetSortField(3);
  EXPECT_FALSE(v.Modified());
  v.SortFields() = {QStringLiteral("x")};
  EXPECT_EQ(v.SortField(), 3);

  v.SortFields() = {QStringLiteral("-5"), QStringLiteral("801")};
  v.SetSelectedID(123456789012345LL);
  v.Store();
  EXPECT_FALSE(v.Modified());
  v.SetSelectedID(42);
  v.Store();  // an update of the row written before
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from ViewParamView")), 1);
  const QByteArray raw = RawColumn(QStringLiteral("select SortFields from ViewParamView where idView=:P0"), vidPassEntries);
  if (GetParam())
    EXPECT_NE(raw, QByteArray("-5,801"));
  else
    EXPECT_EQ(raw, QByteArray("-5,801"));

  TEntryView again(Open());
  again.Load(0);
  EXPECT_EQ(again.SortFields(), (QStringList{"-5", "801"}));
  EXPECT_EQ(again.SortField(), -5);
  EXPECT_EQ(again.SelectedID(), 42);
  again.Load(99);  // no row: nothing stored, no selection
  EXPECT_TRUE(again.SortFields().isEmpty());
  EXPECT_EQ(again.SelectedID(), 0);
  // Only the default sort field: an empty (NULL) list is stored.
  again.Load(0);
  again.SetSortField(3);
  again.Store();
  EXPECT_TRUE(RawColumn(QStringLiteral("select SortFields from ViewParamView where idView=:P0"), vidPassEntries).isEmpty());
}

// Children follow their parents; the sort field orders the siblings, by name without regard
// to case, reversed by a negative sort field.
TEST_P(Views, TreeOrder) {
  TPassGroupList list(FDB);
  auto add = [&](const char* title, TPassGroup* parent) {
    TPassGroup* g = list.AddNew();
    g->SetTitle(QString::fromLatin1(title));
    if (parent) g->SetidParent(parent->idItem());
    return g;
  };
  add("b", nullptr);
  TPassGroup* a = add("A", nullptr);
  TPassGroup* c = add("c", nullptr);
  add("z", a);
  add("a", c);
  TPassGroup* deep = add("y", a);
  add("deep", deep);
  list.Store(false);

  TPassGroupView view(Open());
  view.Load(0);
  view.Groups().LoadAll();
  view.Sort();
  EXPECT_EQ(Titles(view.Groups()).join(u' '), QStringLiteral("A y deep z b c a"));
  view.SetSortField(-3);
  view.Sort();
  EXPECT_EQ(Titles(view.Groups()).join(u' '), QStringLiteral("c a b A z y deep"));
  // By position (the user's order), then by id for equal positions.
  view.SetSortField(1);
  for (int i = 0; i < view.Groups().Count(); ++i) view.Groups()[i]->SetIndex(10 - i);
  view.Sort();
  const QStringList byIndex = Titles(view.Groups());
  EXPECT_LT(byIndex.indexOf(QStringLiteral("A")), byIndex.indexOf(QStringLiteral("z")));
  EXPECT_EQ(view.Groups().FindItem(a->idItem())->Index() > view.Groups().FindItem(c->idItem())->Index(),
            byIndex.indexOf(QStringLiteral("c")) < byIndex.indexOf(QStringLiteral("A")));
  // The id index of the list still answers after the sort.
  EXPECT_EQ(view.Groups().FindItem(deep->idItem())->Title(), QStringLiteral("y"));
}

// The contact-group view names its columns, adds a column for every enabled group field that
// has none (width 120, at the end, written by the next store) and hides empty columns.
TEST_P(Views, ContactGroupView) {
  TContactList groups(FDB, true);
  TContactGroup* g = static_cast<TContactGroup*>(groups.AddNew());
  g->SetFieldByID(80, QStringLiteral("Friends"));
  groups.Store(false);

  TGroupView v(FDB);
  EXPECT_EQ(v.FieldName(90), QStringLiteral("Groups"));
  EXPECT_EQ(v.FieldName(99), QStringLiteral("Notes"));
  v.Load(0);
  const TContactFieldList& fl = v.Groups().Fields();
  int expected = 0;
  for (int i = 0; i < fl.EnabledCount(); ++i)
    if (fl[i]->idField() != 99) ++expected;
  ASSERT_EQ(v.Fields().Count(), expected);
  TField* name = v.Fields().FindField(80);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Width(), 120);
  EXPECT_TRUE(name->Modified());
  EXPECT_EQ(name->Name(), fl.FindField(80)->GetName());
  v.Store();
  TGroupView again(Open());
  again.Load(0);
  EXPECT_EQ(again.Fields().Count(), expected);
  EXPECT_FALSE(again.Fields().Modified());

  again.Groups().LoadAll();
  ASSERT_EQ(again.Groups().Count(), 1);
  again.HideEmptyFields();
  EXPECT_TRUE(again.Fields().FindField(80)->Visible());
  for (int i = 0; i < again.Fields().Count(); ++i) {
    TField* f = again.Fields()[i];
    if (f->idField() != 80 && f->idField() < 90) {
      EXPECT_EQ(f->Visible(), !again.GetFieldText(again.Groups()[0], f->idField(), false).isEmpty()) << f->idField();
    }
  }
}
