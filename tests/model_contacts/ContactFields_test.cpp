// Contact field definitions on a real database: the built-in fields of the new-database rows,
// addresses, adding, deleting and storing.
#include <QBuffer>

#include "ContactsFixture.h"
#include "foundation/Random.h"
#include "model/fields/ContactFields.h"

namespace {
class ContactFields : public TContactsDB {};

QList<int32_t> EnabledIDs(const TContactFieldList& l) {
  QList<int32_t> ids;
  for (int i = 0; i < l.EnabledCount(); ++i) ids << l[i]->idField();
  return ids;
}
}  // namespace

// Enabled fields first in the user's order, the notes field last among them, then the
// disabled ones; groups have a list of their own.
TEST_F(ContactFields, LoadOrderAndNotesField) {
  TContactFieldList contacts(FDB, false);
  const QList<int32_t> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 36, 61, 62, 63, 14, 15, 21, 22,
                                   23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 37, 43, 60, 99};
  EXPECT_EQ(EnabledIDs(contacts), expected);
  for (int i = contacts.EnabledCount(); i < contacts.Count(); ++i) EXPECT_LE(contacts[i]->Enabled(), 0);
  EXPECT_EQ(contacts.IndexOfField(11, true), -1);
  EXPECT_GE(contacts.IndexOfField(11, false), contacts.EnabledCount());

  TContactFieldList groups(FDB, true);
  EXPECT_EQ(EnabledIDs(groups), (QList<int32_t>{80, 81, 83, 84, 85, 86, 87, 88, 89, 99}));
}

// The reported type and name follow the id for built-in fields.
TEST_F(ContactFields, BuiltInTypesAndNames) {
  FDB->ExecWriteSQL(1, QStringLiteral("update ContactFields set FieldType=5 where idField=21"), false);
  FDB->ExecWriteSQL(1, QStringLiteral("update ContactFields set FieldType=0 where idField=15"), false);
  FDB->ExecWriteSQL(1,
                    QStringLiteral("insert into ContactFields (idField,idParent,Enabled,GrIndex,FieldType,DefFieldIndex) "
                                   "values(500,0,1,0,7,70)"),
                    false);
  TContactFieldList l(FDB, false);
  struct Case {
    int32_t id;
    TFieldType type;
  } cases[] = {{21, ftText}, {15, ftDate}, {500, ftText}, {7, ftAddress}, {3, ftPhone}, {5, ftInternet}, {1, ftText}};
  for (const Case& c : cases) EXPECT_EQ(l.FindField(c.id)->GetFieldType(), c.type) << c.id;
  EXPECT_EQ(l.FindField(1)->GetName(), QStringLiteral("First name"));
  EXPECT_EQ(l.FindField(99)->GetName(), QStringLiteral("Notes"));
  EXPECT_EQ(l.FindField(6)->GetName(), QStringLiteral("Address"));
  EXPECT_EQ(l.FindField(7)->GetName(), QStringLiteral("Street"));
  EXPECT_EQ(l.FindField(8)->idParent(), 6);
  EXPECT_EQ(l.FindField(8)->AddressName(), QStringLiteral("Home address"));
  EXPECT_EQ(l.FindField(3)->idParent(), 0);
}

// A user address: ids with free neighbours, parts named after the address, a part's name
// stored without the address name and default part name.
TEST_F(ContactFields, UserAddress) {
  TContactFieldList l(FDB, false);
  SetRandom64State(12345);
  const int p = l.AddAddress(QStringLiteral("Home"), 0);
  ASSERT_GE(p, 0);
  TContactField* a = l[p];
  const int32_t id = a->idField();
  EXPECT_GE(id, 10000);
  EXPECT_EQ(a->idParent(), id);
  for (int32_t k = 1; k <= 4; ++k) {
    TContactField* part = l.FindField(id + k);
    ASSERT_TRUE(part) << k;
    EXPECT_TRUE(part->IsEnabled());
    EXPECT_EQ(part->idParent(), id);
  }
  EXPECT_FALSE(l.FindField(id - 1));
  EXPECT_FALSE(l.FindField(id + 5));
  TContactField* street = l.FindField(id + 1);
  EXPECT_EQ(street->GetName(), QStringLiteral("Home Street"));
  street->SetName(QStringLiteral("Home Street"));
  EXPECT_EQ(street->StoredName(), QString());
  street->SetName(QStringLiteral("Home Lane"));
  EXPECT_EQ(street->StoredName(), QStringLiteral("Lane"));
  EXPECT_EQ(street->GetName(), QStringLiteral("Home Lane"));
  // An address without a name: the part's name is still stored trimmed.
  const int unnamed = l.AddAddress(QString(), 20000);
  ASSERT_GE(unnamed, 0);
  l.FindField(20001)->SetName(QStringLiteral(" Lane "));
  EXPECT_EQ(l.FindField(20001)->StoredName(), QStringLiteral("Lane"));
  // An extra part and an address field found by its name.
  const int fax = l.AddAddressField(QStringLiteral("Gate"), id, 0);
  ASSERT_GE(fax, 0);
  EXPECT_EQ(l[fax]->idParent(), id);
  EXPECT_EQ(l.IndexOfField(QStringLiteral("Home"), ftAddress, true), l.IndexOfField(id, false));

  // A new field never lands just before an existing one.
  for (int i = 0; i < 50; ++i) {
    const int q = l.AddField(QStringLiteral("F%1").arg(i), ftText);
    EXPECT_FALSE(l.FindField(l[q]->idField() + 1)) << i;
  }
}

// Built-in fields are only disabled; addresses go with all their parts.
TEST_F(ContactFields, DeletingFields) {
  TContactFieldList l(FDB, false);
  const int enabled = l.EnabledCount();
  l.DeleteField(7, true, false);
  ASSERT_TRUE(l.FindField(7));
  EXPECT_EQ(l.FindField(7)->Enabled(), 0);
  EXPECT_EQ(l.EnabledCount(), enabled - 1);
  EXPECT_EQ(l.IndexOfField(7, false), l.EnabledCount());

  const int extra = l.AddAddressField(QStringLiteral("Gate"), 6, 0);
  const int32_t extraID = l[extra]->idField();
  l.DeleteField(6, true, false);
  for (int32_t id = 6; id <= 10; ++id) EXPECT_FALSE(l.FindField(id)->IsEnabled()) << id;
  EXPECT_FALSE(l.FindField(extraID));

  const int p = l.AddAddress(QStringLiteral("Cabin"), 0);
  const int32_t id = l[p]->idField();
  l.Store(false);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactFields where idField between %1 and %2").arg(id).arg(id + 4)), 5);
  l.DeleteField(id + 2, true, false);  // a fixed part: only disabled
  EXPECT_TRUE(l.FindField(id + 2));
  l.DeleteField(id, true, false);
  for (int32_t k = 0; k <= 4; ++k) EXPECT_FALSE(l.FindField(id + k));
  EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactFields where idField between %1 and %2").arg(id).arg(id + 4)), 0);
}

// Storing writes changed definitions and the user's order, never the notes field; a reload
// gives the same list. Without the right nothing changes.
TEST_F(ContactFields, StoreReloadAndRights) {
  {
    TContactFieldList l(FDB, false);
    const int p = l.AddField(QStringLiteral("Shoe size"), ftComboBox);
    l[p]->SetValues({QStringLiteral("40"), QStringLiteral("41")});
    l.FindField(15)->SetTaskCategory(-1);
    l.FindField(3)->SetIndex(77);
    l.Store(false);
    EXPECT_FALSE(l[p]->Modified());
  }
  EXPECT_EQ(Count(QStringLiteral("select count(*) from ContactFields where idField=99")), 0);
  EXPECT_EQ(Raw(QStringLiteral("select FieldValues from ContactFields where Name='Shoe size'")), QByteArray("40\r\n41"));
  TContactFieldList again(Open(), false);
  const int p = again.IndexOfField(QStringLiteral("Shoe size"), ftComboBox, true);
  ASSERT_GE(p, 0);
  EXPECT_EQ(again[p]->Values(), (QStringList{QStringLiteral("40"), QStringLiteral("41")}));
  EXPECT_EQ(again.FindField(15)->TaskCategory(), -1);
  EXPECT_EQ(again.FindField(3)->Index(), 77);
  EXPECT_EQ(again[again.EnabledCount() - 1]->idField(), 99);

  FDB->Rights().NoEditContField = true;
  TContactFieldList l(FDB, false);
  EXPECT_EQ(l.AddField(QStringLiteral("X"), 0), -1);
  EXPECT_EQ(l.AddAddress(QStringLiteral("Y"), 0), -1);
  l.FindField(3)->SetName(QStringLiteral("Z"));
  EXPECT_EQ(l.FindField(3)->StoredName(), QString());
  const int before = l.EnabledCount();
  l.DeleteField(3, true, false);
  EXPECT_EQ(l.EnabledCount(), before);
}

// The stream carries every definition and the enabled block; a damaged count cannot make
// the enabled block reach past the list.
TEST_F(ContactFields, StreamRoundTrip) {
  TContactFieldList l(FDB, false);
  l.AddAddress(QStringLiteral("Home"), 0);
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  l.StoreToStream(buf);
  TContactFieldList copy(FDB, false);
  buf.seek(0);
  copy.LoadFromStream(buf);
  ASSERT_EQ(copy.Count(), l.Count());
  EXPECT_EQ(EnabledIDs(copy), EnabledIDs(l));
  for (int i = 0; i < l.Count(); ++i) {
    EXPECT_EQ(copy[i]->GetName(), l[i]->GetName());
    EXPECT_EQ(copy[i]->idParent(), l[i]->idParent());
  }
  QByteArray damaged = buf.data();
  damaged[0] = '\x7F';  // EnabledCount far beyond Count
  QBuffer bad(&damaged);
  bad.open(QIODevice::ReadOnly);
  copy.LoadFromStream(bad);
  EXPECT_EQ(copy.EnabledCount(), copy.Count());
}
