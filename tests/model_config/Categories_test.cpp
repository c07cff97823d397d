// Categories on real databases: built-in names, type prefixes, the order repair, lookups that
// may add, the edit right, streams.
#include <QBuffer>

#include "ConfigTest.h"
#include "model/config/Categories.h"

namespace {
class Categories : public ConfigDB {
 protected:
  void ReplaceAll(const QStringList& rows) {
    Exec(QStringLiteral("delete from Categories"));
    for (const QString& r : rows)
      Exec(QStringLiteral("insert into Categories (idCategory,LastChanged,Name,Color,CategoryIndex) values(%1)").arg(r));
  }
};
}  // namespace

QIRO_CONFIG_SUITE(Categories);

// The built-in categories of a new database show their language texts; assigning one leaves
// the target's stored name alone, while a named category hands its name over.
TEST_P(Categories, BuiltInNamesAndAssign) {
  TCategoryList list(FDB);
  list.Load();
  ASSERT_EQ(list.Count(), 11);
  TCategory* seven = list.FindCategory(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_TRUE(seven->StoredName().isEmpty());
  EXPECT_EQ(seven->Name(), GetLangSubStr(875, 7));
  EXPECT_EQ(seven->Name(), QStringLiteral("Needs preparation"));
  EXPECT_FALSE(seven->Modified());
  EXPECT_EQ(list.IndexOfCategory(QStringLiteral("Needs preparation")), list.IndexOfCategory(7));

  TCategory own;  // a task's category, no list
  own.SetName(QStringLiteral("Mine"));
  own.Assign(seven, false);
  EXPECT_EQ(own.idCategory(), 7);
  EXPECT_EQ(own.StoredName(), QStringLiteral("Mine"));
  EXPECT_EQ(own.Color(), seven->Color());
  EXPECT_EQ(own.Index(), seven->Index());

  TCategory named;
  named.SetName(QStringLiteral("Garden"));
  named.SetidCategory(250);
  TCategory target;
  target.Assign(&named, false);
  EXPECT_EQ(target.StoredName(), QStringLiteral("Garden"));

  // Setting the shown name again is no change; the name of a built-in one can be set.
  seven->SetName(QStringLiteral("Needs preparation"));
  EXPECT_FALSE(seven->Modified());
  seven->SetName(QStringLiteral("Trips"));
  EXPECT_TRUE(seven->Modified());
  EXPECT_EQ(seven->Name(), QStringLiteral("Trips"));
}

// The setters run the change step and OnChanged; id 0 clears colour and type; FullCopy fires
// nothing and takes Modified and LastChanged from the source.
TEST_P(Categories, ChangeStepAndFullCopy) {
  TCategory c;
  int fired = 0;
  c.OnChanged = [&](TCategory* s) {
    EXPECT_EQ(s, &c);
    ++fired;
  };
  EXPECT_EQ(c.Color(), CategoryNoColor);
  EXPECT_EQ(c.Index(), -1);
  EXPECT_FALSE(c.Modified());
  FClock = FClock + 1.0;
  c.SetidCategory(300);
  c.SetColor(0x123456);
  c.SetCategoryType(ctGoogleShared);
  c.SetColor(0x123456);  // unchanged: nothing
  EXPECT_EQ(fired, 3);
  EXPECT_TRUE(c.Modified());
  EXPECT_EQ(c.LastChanged(), FClock);
  EXPECT_TRUE(c.ReadOnly());
  c.SetidCategory(0);
  EXPECT_EQ(c.Color(), CategoryNoColor);
  EXPECT_EQ(c.CategoryType(), ctCategory);
  EXPECT_EQ(fired, 4);

  TCategory src;
  src.SetidCategory(400);
  src.SetName(QStringLiteral("S"));
  src.SetModified(false);
  src.SetLastChanged(Ms(2020, 1, 2, 3, 4, 5, 6));
  fired = 0;
  c.Assign(&src, true);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(static_cast<bool>(c.OnChanged));
  EXPECT_EQ(c.idCategory(), 400);
  EXPECT_FALSE(c.Modified());
  EXPECT_EQ(c.LastChanged(), Ms(2020, 1, 2, 3, 4, 5, 6));
  c.Assign(nullptr, false);
  EXPECT_EQ(c.idCategory(), 400);
}

// A subscription category loads without its prefix, read-only, is written back with it, and
// is skipped when only ordinary categories are loaded.
TEST_P(Categories, TypePrefixRoundTrip) {
  TCategoryList list(FDB);
  list.Load();
  TCategory* sub = list.AddNew();
  EXPECT_GE(sub->idCategory(), 100);
  sub->SetName(QStringLiteral("Feed"));
  sub->SetCategoryType(ctSubscriptionCat);
  sub->SetColor(0xFF);
  sub->SetLastChanged(Ms(2024, 5, 6, 7, 8, 9, 123));
  list.Store(false);
  EXPECT_FALSE(sub->Modified());

  TDB* other = Open();
  EXPECT_EQ(other->ReadFieldAsUTF8String(
                QStringLiteral("select Name from Categories where idCategory=%1").arg(sub->idCategory())),
            QStringLiteral("_$subscription$_Feed"));
  TCategoryList all(other);
  all.Load();
  ASSERT_EQ(all.Count(), 12);
  TCategory* r = all.FindCategory(sub->idCategory());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Name(), QStringLiteral("Feed"));
  EXPECT_EQ(r->CategoryType(), ctSubscriptionCat);
  EXPECT_TRUE(r->ReadOnly());
  EXPECT_EQ(r->Color(), 0xFF);
  EXPECT_EQ(r->Index(), 11);
  EXPECT_EQ(r->LastChanged(), Ms(2024, 5, 6, 7, 8, 9, 123));
  EXPECT_FALSE(r->Modified());

  TCategoryList plain(other);
  plain.Load(TCategoryTypes{ctCategory});
  EXPECT_EQ(plain.Count(), 11);
  EXPECT_EQ(plain.FindCategory(sub->idCategory()), nullptr);

  EXPECT_EQ(GetCategoryType(QStringLiteral("_$googleshared$_x")), ctGoogleShared);
  EXPECT_EQ(GetCategoryType(QStringLiteral("_$SUBSCRIPTION$_x")), ctCategory);
}

// From the third category on each position is at least one above the one before; the
// second is not repaired. Repaired categories are written by the next Store.
TEST_P(Categories, IndexRepairAfterLoad) {
  ReplaceAll({QStringLiteral("101,'1.1.2000','A',0,0"), QStringLiteral("102,'1.1.2000','B',0,0"),
              QStringLiteral("103,'1.1.2000','C',0,0"), QStringLiteral("104,'1.1.2000','D',0,5")});
  TCategoryList list(FDB);
  list.Load();
  ASSERT_EQ(list.Count(), 4);
  std::vector<int> idx;
  for (int i = 0; i < 4; ++i) idx.push_back(list[i]->Index());
  EXPECT_EQ(idx, (std::vector<int>{0, 0, 1, 5}));
  EXPECT_FALSE(list[1]->Modified());
  EXPECT_TRUE(list[2]->Modified());
  EXPECT_EQ(list[2]->LastChanged(), FClock);
  EXPECT_FALSE(list[3]->Modified());
  list.Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select CategoryIndex from Categories where idCategory=%1").arg(list[2]->idCategory())), 1);

  // Short lists are left alone.
  ReplaceAll({QStringLiteral("101,'1.1.2000','A',0,3"), QStringLiteral("102,'1.1.2000','B',0,3")});
  list.Load();
  EXPECT_EQ(list[1]->Index(), 3);
  EXPECT_FALSE(list[1]->Modified());
}

// Lookup by name: empty and the "no category" text give 0; a known name its id; an unknown
// one a new stored category only with AllowAdd and the edit right.
TEST_P(Categories, FindCategoryByNameAndRights) {
  TCategoryList list(FDB);
  list.Load();
  EXPECT_EQ(list.FindCategory(QString(), true), 0);
  EXPECT_EQ(list.FindCategory(GetLangStr(899), true), 0);
  EXPECT_EQ(list.FindCategory(QStringLiteral("Business"), false), 2);
  EXPECT_EQ(list.FindCategory(QStringLiteral("business"), false), 0);
  EXPECT_EQ(list.FindCategory(QStringLiteral("Pets"), false), 0);
  EXPECT_EQ(list.Count(), 11);
  const int32_t id = list.FindCategory(QStringLiteral("Pets"), true);
  EXPECT_GE(id, 100);
  ASSERT_EQ(list.Count(), 12);
  EXPECT_EQ(list[11]->Index(), 11);
  EXPECT_EQ(list.FindCategory(QStringLiteral("Pets"), true), id);
  list.Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Categories")), 12);

  // Without the edit right nothing is added, stored or deleted.
  FDB->Rights().NoEditCategory = true;
  EXPECT_EQ(list.FindCategory(QStringLiteral("Birds"), true), 0);
  list[0]->SetColor(0x55);
  list.Store(false);
  list.DeleteCategory(id, false);
  TCategory foreign;
  foreign.SetidCategory(777);
  list.AddCategory(&foreign);
  EXPECT_EQ(list.Count(), 12);
  EXPECT_TRUE(list[0]->Modified());
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Categories")), 12);
  EXPECT_NE(RawInt(QStringLiteral("select Color from Categories where idCategory=1")), 0x55);

  FDB->Rights().NoEditCategory = false;
  list.DeleteCategory(id, false);
  EXPECT_EQ(list.FindCategory(id), nullptr);
  EXPECT_EQ(RawInt(QStringLiteral("select count(*) from Categories where idCategory=%1").arg(id)), 0);
  // An unmodified category writes nothing (its row is gone and stays gone).
  TCategory* c = list[0];
  c->Store(false);
  list.Store(false);
  EXPECT_EQ(RawInt(QStringLiteral("select Color from Categories where idCategory=1")), 0x55);
}

// AddCategory takes id, stored name and colour, not the type or the index, and skips ids
// already present and id 0.
TEST_P(Categories, AddCategory) {
  TCategoryList list(FDB);
  list.Load();
  TCategory src;
  src.SetidCategory(555);
  src.SetName(QStringLiteral("Imported"));
  src.SetColor(0x4242);
  src.SetIndex(99);
  src.SetCategoryType(ctSubscriptionCat);
  list.AddCategory(&src);
  list.AddCategory(&src);
  TCategory none;
  list.AddCategory(&none);
  ASSERT_EQ(list.Count(), 12);
  TCategory* c = list[11];
  EXPECT_EQ(c->idCategory(), 555);
  EXPECT_EQ(c->Name(), QStringLiteral("Imported"));
  EXPECT_EQ(c->Color(), 0x4242);
  EXPECT_EQ(c->Index(), 11);
  EXPECT_EQ(c->CategoryType(), ctCategory);
  EXPECT_TRUE(c->Modified());
}

// Stream: id 0 is four bytes; otherwise name, colour and type follow (no index, no time).
TEST_P(Categories, Streams) {
  QBuffer b;
  b.open(QIODevice::ReadWrite);
  TCategory zero;
  zero.StoreToStream(b);
  EXPECT_EQ(b.size(), 4);

  TCategory c;
  c.SetidCategory(321);
  c.SetName(QStringLiteral("Zoë"));
  c.SetColor(0x10203);
  c.SetCategoryType(ctGoogleShared);
  c.SetIndex(8);
  QBuffer s;
  s.open(QIODevice::ReadWrite);
  c.StoreToStream(s);
  EXPECT_EQ(s.size(), 4 + 4 + 2 * 3 + 4 + 1);
  s.seek(0);
  TCategory r;
  r.LoadFromStream(s);
  EXPECT_EQ(r.idCategory(), 321);
  EXPECT_EQ(r.StoredName(), QStringLiteral("Zoë"));
  EXPECT_EQ(r.Color(), 0x10203);
  EXPECT_EQ(r.CategoryType(), ctGoogleShared);
  EXPECT_EQ(r.Index(), -1);
  EXPECT_TRUE(r.Modified());
}
