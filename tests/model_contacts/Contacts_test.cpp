// Contacts and their values on real databases (plain and with a data password).
#include <QBuffer>

#include "ContactsFixture.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/contacts/ContactLists.h"
#include "foundation/Random.h"
#include "model/core/ContactDates.h"
#include "model/core/LinkLists.h"
#include "mail/ModelHooks.h"
#include "model/fields/FieldsData.h"
#include "model/tasks/TaskSeries.h"
#include "model/tasks/Tasks.h"

namespace {
class Contacts : public TContactsDB, public ::testing::WithParamInterface<bool> {
 protected:
  bool WithPassword() const override { return GetParam(); }
  // Contacts write their date tasks through the hooks the program installs at start-up; a
  // test that watches them installs its own and gets the program's back afterwards.
  void SetUp() override {
    InitItemModel();
    TContactsDB::SetUp();
  }
  void TearDown() override {
    InitItemModel();
    TContactsDB::TearDown();
  }
  // A contact list reloaded from a second connection.
  std::unique_ptr<TContactList> Reload(bool Group = false) {
    auto l = std::make_unique<TContactList>(Open(), Group);
    l->LoadAll();
    return l;
  }
};

QByteArray Rec(int32_t id, const QByteArray& v) {
  return QByteArray::number(id, 16).toUpper().rightJustified(8, '0') +
         QByteArray::number(v.size(), 16).toUpper().rightJustified(4, '0') + v;
}

const QByteArray Png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
}  // namespace

INSTANTIATE_TEST_SUITE_P(Password, Contacts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithDataPassword" : "Plain"; });

// Values go to the field-data string in field order (dates as day numbers) and come back
// the same; the stored bytes are exactly the records.
TEST_P(Contacts, ValuesRoundTrip) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByID(cfLastName, QStringLiteral("Bérg"));
  c->SetFieldByID(cfBirthday, QStringLiteral("01.02.1980"));
  c->SetFieldByID(cfNotes, QStringLiteral("line 1\r\nline 2"));
  EXPECT_EQ(c->Subject(), QStringLiteral("Anna Bérg"));
  c->Store(false);

  const int day = static_cast<int>(EncodeDateTime(1980, 2, 1).Value);
  const QByteArray expected = Rec(1, "Anna") + Rec(2, "B\xC3\xA9rg") + Rec(15, QByteArray::number(day)) +
                              Rec(99, "line 1\r\nline 2");
  if (!GetParam()) {
    EXPECT_EQ(Raw(QStringLiteral("select FieldsData from Contacts where idContact=%1").arg(c->idItem())), expected);
  }
  auto r = Reload();
  ASSERT_EQ(r->Count(), 1);
  TContact* d = r->Get(0);
  EXPECT_EQ(d->idItem(), c->idItem());
  EXPECT_EQ(d->Subject(), QStringLiteral("Anna Bérg"));
  EXPECT_EQ(d->GetFieldByID(cfBirthday), QStringLiteral("01.02.1980"));
  EXPECT_EQ(d->GetFieldByID(cfNotes), QStringLiteral("line 1\r\nline 2"));
  EXPECT_EQ(d->GetFieldByID(cfLastName), QStringLiteral("Bérg"));
  EXPECT_FALSE(d->Modified());
  EXPECT_TRUE(d->IsEqual(*c));
}

// Past 3000 bytes the string continues in the blob; both parts are read back as one.
TEST_P(Contacts, LongValuesSplitIntoTheBlob) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  const QString notes = QString(3500, u'n') + QStringLiteral("ü");
  c->SetFieldByID(cfFirstName, QStringLiteral("Long"));
  c->SetFieldByID(cfNotes, notes);
  c->Store(false);
  if (!GetParam()) {
    EXPECT_EQ(Raw(QStringLiteral("select FieldsData from Contacts")).size(), 3000);
    EXPECT_EQ(Raw(QStringLiteral("select FieldsData2 from Contacts")).size(), 16 + 12 + 3502 - 3000);
  }
  auto r = Reload();
  EXPECT_EQ(r->Get(0)->GetFieldByID(cfNotes), notes);
}

// A damaged string in the database loads what it can and never fails.
TEST_P(Contacts, DamagedFieldsDataLoads) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("X"));
  c->Store(false);
  FDB->StartTransaction(1);
  auto w = FDB->PrepareWriteSQL(1, QStringLiteral("update ContactEditView set FieldsData=:P0 where idContact=:P1"));
  w->Params(0).SetBytes(QByteArray("0000000B0003abc") + "000000020004Berg" + "00000001zzzz" + "0000000100A0Anna");
  w->Params(1).SetInt64(c->idItem());
  w->ExecQuery();
  FDB->CommitTransaction(1);
  auto r = Reload();
  TContact* d = r->Get(0);
  EXPECT_EQ(d->GetFieldByID(cfLastName), QStringLiteral("Berg"));  // after a disabled field's record
  EXPECT_EQ(d->GetFieldByID(cfFirstName), QStringLiteral("Anna"));  // the last record, cut short
}

// The name fields make the subject; choices, check-lists and control characters are
// normalised as they are set.
TEST_P(Contacts, NamesAndNormalisedValues) {
  TContactList l(FDB, false);
  const int yn = l.Fields().AddField(QStringLiteral("Married"), ftYesNo);
  l.Fields()[yn]->SetValues({QStringLiteral("Yes"), QStringLiteral("No")});
  const int cl = l.Fields().AddField(QStringLiteral("Tags"), ftCheckList);
  l.Fields()[cl]->SetValues({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  const int32_t ynID = l.Fields()[yn]->idField(), clID = l.Fields()[cl]->idField();

  TContact* c = l.AddNew();
  c->SetFieldByID(cfCompany, QStringLiteral("Acme"));
  EXPECT_EQ(c->Subject(), QStringLiteral("Acme"));
  c->SetFieldByID(cfLastName, QStringLiteral("Smith"));
  EXPECT_EQ(c->Subject(), QStringLiteral("Smith"));
  c->SetFieldByID(cfLastName, QString());
  EXPECT_EQ(c->Subject(), QStringLiteral("Acme"));

  EXPECT_EQ(c->GetFieldByID(ynID), QStringLiteral("No"));  // no stored value
  c->SetFieldByID(ynID, QStringLiteral("Yes"));
  EXPECT_EQ(c->GetFieldByID(ynID), QStringLiteral("Yes"));
  c->SetFieldByID(clID, QStringLiteral("b, x ,a"));
  EXPECT_EQ(c->GetFieldByID(clID), QStringLiteral("b, a"));
  c->SetFieldByID(cfFirstName, QStringLiteral("A\tB\nC"));
  EXPECT_EQ(c->GetFieldByID(cfFirstName), QStringLiteral("A B C"));
  c->SetFieldByID(cfBirthday, QStringLiteral("no date"));
  EXPECT_EQ(c->GetFieldByID(cfBirthday), QString());
  l.Store(false);  // the new definitions, then the contact
  if (!GetParam()) {
    const QByteArray raw = Raw(QStringLiteral("select FieldsData from Contacts"));
    EXPECT_TRUE(raw.contains(Rec(ynID, "1")));
    EXPECT_TRUE(raw.contains(Rec(clID, "b,a")));
  }
  auto r = Reload();
  EXPECT_EQ(r->Get(0)->GetFieldByID(ynID), QStringLiteral("Yes"));
  EXPECT_EQ(r->Get(0)->GetFieldByID(clID), QStringLiteral("b, a"));

  c->SetFullName(QStringLiteral("Anna Maria Berg"));
  EXPECT_EQ(c->GetFieldByID(cfFirstName), QStringLiteral("Anna Maria"));
  EXPECT_EQ(c->GetFieldByID(cfLastName), QStringLiteral("Berg"));
  c->SetFullName(QStringLiteral("Eva"));
  EXPECT_EQ(c->GetFieldByID(cfFirstName), QStringLiteral("Eva"));
  EXPECT_EQ(c->GetFieldByID(cfLastName), QStringLiteral("Berg"));
}

// A disabled field is enabled by a by-id setter for a non-empty value only.
TEST_P(Contacts, SettingADisabledFieldEnablesIt) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(11, QString());
  EXPECT_FALSE(l.Fields().FindField(11)->IsEnabled());
  c->SetFieldByID(11, QStringLiteral("a@b.c"));
  EXPECT_TRUE(l.Fields().FindField(11)->IsEnabled());
  EXPECT_EQ(c->GetFieldByID(11), QStringLiteral("a@b.c"));
  l.Store(false);
  auto r = Reload();
  EXPECT_EQ(r->Get(0)->GetFieldByID(11), QStringLiteral("a@b.c"));
}

// Internal links are stored as link ids with their rows and expanded again when read.
TEST_P(Contacts, LinksInValues) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  const QString target = QStringLiteral("qiro://%1/notes/123").arg(FDB->DatabaseName());
  const QString html = QStringLiteral("see <a href=\"%1\">the note</a>").arg(target);
  c->SetFieldByIDHTML(cfNotes, html);
  EXPECT_EQ(c->GetFieldByID(cfNotes), QStringLiteral("see the note"));
  c->Store(false);
  EXPECT_EQ(Count(QStringLiteral("select count(*) from Links where idItem=%1").arg(c->idItem())), 1);
  auto r = Reload();
  TContact* d = r->Get(0);
  EXPECT_EQ(d->GetFieldByID(cfNotes), QStringLiteral("see the note"));
  EXPECT_TRUE(d->GetFieldByIDHTML(cfNotes).contains(QStringLiteral("/notes/123")));
  // Changing another value keeps the link of the untouched one.
  d->SetFieldByID(cfFirstName, QStringLiteral("Z"));
  d->Store(false);
  auto again = Reload();
  EXPECT_TRUE(again->Get(0)->GetFieldByIDHTML(cfNotes).contains(QStringLiteral("/notes/123")));
}

// A stored colour 0 gives the same colour, derived from the id, on every load.
TEST_P(Contacts, AvatarColourFromTheId) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->Store(false);
  FDB->ExecWriteSQL(1, QStringLiteral("update Contacts set AvaColor=0"), false);
  const int32_t first = Reload()->Get(0)->AvaColor();
  SysRandom(1000);
  EXPECT_EQ(Reload()->Get(0)->AvaColor(), first);
  for (int shift : {0, 8, 16}) {
    const int v = (first >> shift) & 0xFF;
    EXPECT_GE(v, 25);
    EXPECT_LE(v, 224);
  }
}

// The picture is written with the contact and read lazily; bytes of no known format read as
// no picture.
TEST_P(Contacts, Picture) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  TContactPicture p;
  p.LoadFromBytes(Png);
  c->SetPicture(&p);
  EXPECT_TRUE(c->PictureChanged());
  c->Store(false);
  auto r = Reload();
  TContact* d = r->Get(0);
  EXPECT_TRUE(d->HasPicture());
  EXPECT_EQ(d->GetPicture()->Data(), Png);
  d->SetPicture(nullptr);
  d->Store(false);
  EXPECT_FALSE(Reload()->Get(0)->HasPicture());
  TContactPicture junk;
  junk.LoadFromBytes("not a picture");
  EXPECT_FALSE(junk.HasGraphic());
}

// Date fields mirror yearly tasks through the tasks family's hook: written for a valid date
// (28 February for a 29th in a common year), deleted for none or a field without tasks.
TEST_P(Contacts, DateFieldTasks) {
  std::vector<TContactDateTask> written;
  SetContactTaskHooks({[](TDB&, bool) { return 4711; },
                       [&](const TContactDateTask& t) {
                         written.push_back(t);
                         EXPECT_EQ(t.BirthdaysCalendar(), 4711);
                         EXPECT_EQ(t.NewTaskCategory(), 8);
                       }});
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Leap"));
  c->SetFieldByID(cfBirthday, QStringLiteral("29.02.1988"));
  c->Store(false);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].Start, EncodeDateTime(2025, 2, 28));
  EXPECT_EQ(written[0].End, EncodeDateTime(2025, 3, 1));
  EXPECT_EQ(written[0].Month, 2);
  EXPECT_EQ(written[0].Day, 29);
  EXPECT_EQ(written[0].idField, cfBirthday);
  EXPECT_EQ(written[0].TitleHTML, QStringLiteral("<a href=\"%1\">Leap</a>. Birthday").arg(c->Link()));
  EXPECT_FALSE(written[0].SetAccess);

  // Renaming rewrites every date task; a value set by position is not recorded on its own.
  c->SetFieldByID(cfFirstName, QStringLiteral("Leo"));
  c->Store(false);
  EXPECT_EQ(written.size(), 2u);
  c->SetFieldByID(cfBirthday, QString());
  c->Store(false);
  EXPECT_EQ(written.size(), 2u);  // deleted, not written
  l.Fields().FindField(cfBirthday)->SetTaskCategory(-1);
  c->SetFieldByID(cfBirthday, QStringLiteral("01.01.2000"));
  c->Store(false);
  EXPECT_EQ(written.size(), 2u);
}

// Without hooks of a test's own, the yearly task is a real task of the birthdays calendar:
// one per field and contact, renamed with the contact, gone with the date.
TEST_P(Contacts, DateFieldTaskInTheBirthdaysCalendar) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Leap"));
  c->SetFieldByID(cfBirthday, QStringLiteral("29.02.1988"));
  c->Store(false);
  auto task = [&] {
    auto t = std::make_unique<TTaskList>(Open());
    t->LoadForContactField(cfBirthday, c->idItem());
    return t;
  };
  int rows = 0;
  {
    auto t = task();
    ASSERT_GE(t->Count(), 1);
    rows = t->Count();  // the series: this year's master and its later occurrences
    TTask* b = (*t)[0];
    EXPECT_EQ(b->idParent(), b->idItem());
    EXPECT_EQ(b->StartTime(), EncodeDateTime(2025, 2, 28));
    EXPECT_TRUE(b->AllDay());
    EXPECT_EQ(b->idCalendar(), GetBirthdaysCalendar(*FDB, false));
    EXPECT_EQ(b->Category().idCategory(), 8);
    EXPECT_EQ(b->Title(), QStringLiteral("Leap. Birthday"));
    b->RepeatInfo().Load();
    EXPECT_EQ(b->RepeatInfo().RepeatType(), rtYearly1);
    EXPECT_EQ(b->RepeatInfo().RepeatEndType(), retNoEnd);
    EXPECT_EQ(b->RepeatInfo().Month(), 2);
    EXPECT_EQ(b->RepeatInfo().Day(), 29);
  }
  c->SetFieldByID(cfFirstName, QStringLiteral("Leo"));
  c->Store(false);
  {
    auto t = task();
    ASSERT_EQ(t->Count(), rows);  // the same series, not a second one
    EXPECT_EQ((*t)[0]->Title(), QStringLiteral("Leo. Birthday"));
  }
  c->SetFieldByID(cfBirthday, QString());
  c->Store(false);
  EXPECT_EQ(task()->Count(), 0);
}

// Texts made from the values: addresses as blocks, the first address on one line.
TEST_P(Contacts, Texts) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByID(7, QStringLiteral("Main St 1"));
  c->SetFieldByID(8, QStringLiteral("Town"));
  c->SetTags(QStringLiteral("vip"));
  EXPECT_EQ(c->GetFirstAddress(), QStringLiteral("Main St 1 Town"));
  // No line break after the last value.
  EXPECT_EQ(c->GetForNoteText(), QStringLiteral("Anna\r\nMain St 1\r\nTown"));
  EXPECT_EQ(c->FullText(), QStringLiteral("Anna\r\nMain St 1\r\nTown\r\n\r\nvip"));
  EXPECT_EQ(c->ShortText(), QStringLiteral("Anna\r\n"));
  EXPECT_FALSE(c->IsEmpty());
  EXPECT_TRUE(l.AddNew()->IsEmpty());
  EXPECT_EQ(l.FindText(QStringLiteral("Town")), 0);
}

// An address part added by its name while disabled comes back enabled, so a value set at the
// position returned is kept (a fixed part and an extra one alike).
TEST_P(Contacts, AddingADisabledAddressPartEnablesIt) {
  int32_t gateID = 0;
  {
    TContactList first(FDB, false);
    gateID = first.Fields()[first.Fields().AddAddressField(QStringLiteral("Gate"), 6, 0)]->idField();
    first.Fields().Store(false);
  }
  FDB->ExecWriteSQL(1, QStringLiteral("update ContactFields set Enabled=0 where idField=%1").arg(gateID), false);
  TContactList l(FDB, false);
  TContactFieldList& fl = l.Fields();
  fl.DeleteField(7, true, false);  // a fixed part: only disabled
  for (int32_t id : {int32_t(7), gateID}) {
    ASSERT_FALSE(fl.FindField(id)->IsEnabled());
    const int p = fl.AddAddressField(fl.FindField(id)->GetName(), 6, 0);
    ASSERT_GE(p, 0);
    EXPECT_EQ(fl[p]->idField(), id);
    EXPECT_LT(p, fl.EnabledCount());
    TContact* c = l.AddNew();
    c->SetField(p, QStringLiteral("value"));
    EXPECT_EQ(c->GetFieldByID(id), QStringLiteral("value")) << id;
  }
}

// A value set to what it already is, an empty one past the last value included, changes
// nothing, not even the stream record: a pasted contact wrote one record and, pasted again,
// another (an empty value more, by the order in which the copy met its fields).
TEST_P(Contacts, UnchangedValueLeavesTheRecord) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  const QByteArray before = StreamBytes(*c);
  const int last = l.Fields().EnabledCount() - 1;
  c->SetField(last, QString());
  c->SetFieldHTML(last, QString());
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByIDHTML(cfFirstName, QStringLiteral("Anna"));
  EXPECT_EQ(StreamBytes(*c), before);
}

// The values of a few fields far apart, one of them emptied again after it was set: the
// stream record, a contact read from it, a stored and reloaded one and a copy keep each value
// at its position and the emptied one as an empty value.
TEST_P(Contacts, ValuesFarApartKeepTheirPositions) {
  TContactList l(FDB, false);
  std::vector<int> text;
  for (int i = 0; i < l.Fields().EnabledCount(); ++i)
    if (l.Fields()[i]->GetFieldType() == ftText) text.push_back(i);
  ASSERT_GE(text.size(), 4u);
  const int middle = text[text.size() / 2], last = text.back();
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetField(middle, QStringLiteral("middle <b>"));
  c->SetField(last, QStringLiteral("tail"));
  c->SetField(middle, QString());
  EXPECT_EQ(c->ValueCount(), last + 1);
  const QByteArray record = StreamBytes(*c);
  QBuffer b;
  b.setData(record);
  b.open(QIODevice::ReadOnly);
  TContactList unstored(FDB, false);
  TContact* read = unstored.AddNew();  // the record's id is the contact's
  read->LoadFromStream(b);
  EXPECT_EQ(StreamBytes(*read), record);
  TContact* copy = l.AddNew();
  copy->Assign(*c, false);
  l.Store(false);
  TContactList again(FDB, false);
  again.LoadAll();
  for (TContact* x : {read, copy, again.FindItem(c->idItem()), again.FindItem(copy->idItem())}) {
    ASSERT_TRUE(x);
    EXPECT_EQ(x->GetFieldByID(cfFirstName), QStringLiteral("Anna"));
    EXPECT_EQ(x->GetField(middle), QString());
    EXPECT_EQ(x->GetField(last), QStringLiteral("tail"));
    EXPECT_EQ(x->GetFieldHTML(last), QStringLiteral("tail"));
  }
}

// Copying into a database whose field list lacks the source's user fields adds them.
TEST_P(Contacts, AssignAcrossFieldLists) {
  TContactList src(FDB, false);
  const int f = src.Fields().AddField(QStringLiteral("Shoe"), ftText);
  const int a = src.Fields().AddAddress(QStringLiteral("Cabin"), 0);
  const int32_t addr = src.Fields()[a]->idField();
  TContact* c = src.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByID(src.Fields()[f]->idField(), QStringLiteral("41"));
  c->SetFieldByID(addr + 2, QStringLiteral("Lakeside"));
  c->SetFieldByID(addr, QStringLiteral("x"));
  const int gate = src.Fields().AddAddressField(QStringLiteral("Cabin Gate"), addr, 0);
  ASSERT_GE(gate, 0);
  const int32_t gateID = src.Fields()[gate]->idField();
  EXPECT_EQ(src.Fields()[gate]->StoredName(), QStringLiteral("Gate"));
  c->SetFieldByID(gateID, QStringLiteral("North"));

  const QString other = CopyTemplateDatabase(TempPath(QStringLiteral("other.qiro")));
  FOpened.push_back(OpenTestDB(other));
  TDB* db2 = FOpened.back().get();
  db2->Rights() = TUserRights{-1, -1, true, false, false, false};
  TContactList dst(db2, false);
  TContact* d = dst.AddNew();
  d->Assign(*c, false);
  EXPECT_EQ(d->Subject(), QStringLiteral("Anna"));
  const int p = dst.Fields().IndexOfFieldByName(QStringLiteral("Shoe"));
  ASSERT_GE(p, 0);
  EXPECT_EQ(d->GetField(p), QStringLiteral("41"));
  EXPECT_EQ(d->GetFieldByID(addr + 2), QStringLiteral("Lakeside"));
  EXPECT_EQ(dst.Fields().FindField(addr)->AddressName(), QStringLiteral("Cabin"));
  // The extra part keeps its id and its name, stored without the address's name.
  ASSERT_TRUE(dst.Fields().FindField(gateID));
  EXPECT_EQ(dst.Fields().FindField(gateID)->GetName(), QStringLiteral("Cabin Gate"));
  EXPECT_EQ(dst.Fields().FindField(gateID)->StoredName(), QStringLiteral("Gate"));
  EXPECT_EQ(d->GetFieldByID(gateID), QStringLiteral("North"));
  // The user field came by its name under an id of the target's own.
  EXPECT_NE(dst.Fields()[p]->idField(), src.Fields()[f]->idField());
  dst.Store(false);
  TContactList again(db2, false);
  again.LoadAll();
  EXPECT_EQ(again.Get(0)->GetFieldByID(addr + 2), QStringLiteral("Lakeside"));
}

// A field added for a copied definition never takes the id of another definition of the
// source: the copy went on to write that definition's value into it, over the first one's
// (the random state is set so that the new field draws the id the source's "Hat" has).
TEST_P(Contacts, AddedFieldTakesNoIdOfAnotherSourceField) {
  SetRandom64State(0x5eed);
  const int32_t next = CreateID(FirstUserFieldID);
  TContactList src(FDB, false);
  const int32_t shoe = src.Fields()[src.Fields().AddField(QStringLiteral("Shoe"), ftText)]->idField();
  ASSERT_GE(src.Fields().AddField(QStringLiteral("Hat"), next), 0);
  TContact* c = src.AddNew();
  c->SetFieldByID(shoe, QStringLiteral("41"));
  c->SetFieldByID(next, QStringLiteral("57"));

  TContactList dst(FDB, false);  // the database's own definitions, without either field
  TContact* d = dst.AddNew();
  SetRandom64State(0x5eed);
  d->Assign(*c, false);
  for (const auto& [name, value] : {std::pair{"Shoe", "41"}, {"Hat", "57"}}) {
    const int p = dst.Fields().IndexOfFieldByName(QLatin1String(name));
    ASSERT_GE(p, 0) << name;
    EXPECT_EQ(d->GetField(p), QLatin1String(value)) << name;
  }
}

// A new birthday task sets up the built-in birthday category when the field names one that
// is missing, and the definition is stored.
TEST_P(Contacts, BirthdayCategoryIsCreated) {
  // A definition that names category 8 in a database without it (as one copied from another
  // database would; deleting the category itself resets the definitions that name it).
  FDB->ExecWriteSQL(1, QStringLiteral("delete from Categories where idCategory=8"), false);
  FDB->ExecWriteSQL(1, QStringLiteral("update ContactFields set TaskCategory=8 where idField=15"), false);
  int32_t category = 0;
  SetContactTaskHooks({[](TDB&, bool) { return 1; }, [&](const TContactDateTask& t) { category = t.NewTaskCategory(); }});
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfBirthday, QStringLiteral("03.04.1990"));
  c->Store(false);
  EXPECT_EQ(category, 8);
  EXPECT_EQ(Count(QStringLiteral("select Color from Categories where idCategory=8")), 15051605);
}


// A contact whose content was released (a synchronization keeps copied sources only for their
// ids and times) is light again: a change reads the content back before it is made, so the
// row written keeps every value; a contact with unsaved changes keeps its content.
TEST_P(Contacts, ReleasedContentIsReadBackBeforeAChange) {
  TContactList l(FDB, false);
  TContact* c = l.AddNew();
  c->SetFieldByID(cfFirstName, QStringLiteral("Anna"));
  c->SetFieldByID(cfLastName, QStringLiteral("Berg"));
  c->SetFieldByID(cfCompany, QStringLiteral("Acme"));
  c->Store(false);

  auto r = Reload();
  TContact* d = r->Get(0);
  d->SetFieldByID(cfCompany, QStringLiteral("Unsaved"));
  d->ReleaseContent();
  EXPECT_FALSE(d->Light());
  EXPECT_EQ(d->GetFieldByID(cfCompany), QStringLiteral("Unsaved"));

  r = Reload();
  d = r->Get(0);
  d->ReleaseContent();
  EXPECT_TRUE(d->Light());
  EXPECT_TRUE(d->Released());
  EXPECT_TRUE(d->GetFieldByID(cfLastName).isEmpty());
  d->SetNotesHTML(QStringLiteral("later"));
  EXPECT_FALSE(d->Light());
  d->Store(false);
  r = Reload();
  TContact* e = r->Get(0);
  EXPECT_EQ(e->GetFieldByID(cfFirstName), QStringLiteral("Anna"));
  EXPECT_EQ(e->GetFieldByID(cfLastName), QStringLiteral("Berg"));
  EXPECT_EQ(e->GetFieldByID(cfCompany), QStringLiteral("Acme"));
  EXPECT_EQ(e->NotesHTML(), QStringLiteral("later"));
}
