// Password entries on real databases: field values and their stored field-data string,
// secrets in the database, the by-id setters, copies between field lists, streams, group names.
#include <QBuffer>

#include "PassFixture.h"
#include "foundation/QIROUtils.h"
#include "foundation/Random.h"
#include "foundation/TextTags.h"
#include "model/core/Links.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "model/views/Views.h"

namespace {
class PassEntries : public PassDB {
 protected:
  int Pos(TPassEntryList& L, int32_t id) { return L.Fields().IndexOfField(id, false); }
  QByteArray Stored(int64_t id) {
    return RawColumn(QStringLiteral("select FieldsData from PassEntryEditView where idPassEntry=:P0"), id) +
           RawColumn(QStringLiteral("select FieldsData2 from PassEntryEditView where idPassEntry=:P0"), id);
  }
  // The decrypted parts as the connection with the data password reads them.
  std::pair<QByteArray, QByteArray> Parts(int64_t id) {
    auto q = FDB->PrepareReadSQL(QStringLiteral("select FieldsData,FieldsData2 from PassEntryEditView where idPassEntry=:P0"));
    q->Params(0).SetInt64(id);
    q->ExecQuery();
    std::pair<QByteArray, QByteArray> r{q->Field(0).AsByteArray(), q->Field(1).AsByteArray()};
    q->Close();
    return r;
  }
};
QIRO_PASSDB_SUITE(PassEntries);

const QString kSecret = QStringLiteral("s3cr3t<x>&amp;");
}  // namespace

// The built-in fields come first, the notes field last among the enabled ones, with their
// language-text names.
TEST_P(PassEntries, FieldDefinitions) {
  TPassEntryList list(FDB);
  TPassEntryFieldList& f = list.Fields();
  ASSERT_EQ(f.EnabledCount(), 6);
  EXPECT_EQ(f.GetEnabledID(), QStringLiteral("801,802,803,804,805,899"));
  EXPECT_EQ(f[0]->GetName(), QStringLiteral("Title"));
  EXPECT_EQ(f[2]->GetName(), QStringLiteral("Password"));
  EXPECT_EQ(f[5]->GetName(), QStringLiteral("Notes"));
  EXPECT_TRUE(f.FindField(803)->Masked());
  EXPECT_FALSE(f.FindField(802)->Masked());

  // A new masked user field survives a store and a reload; the notes field is never stored.
  const int p = f.AddField(QStringLiteral("PIN"), 0);
  ASSERT_GE(p, 0);
  f[p]->SetMasked(true);
  EXPECT_TRUE(f[p]->Modified());
  const int32_t pin = f[p]->idField();
  f.Store(false);
  TPassEntryFieldList again(Open());
  ASSERT_NE(again.FindField(pin), nullptr);
  EXPECT_TRUE(again.FindField(pin)->Masked());
  EXPECT_EQ(again.FindField(pin)->GetName(), QStringLiteral("PIN"));
  EXPECT_EQ(again.EnabledCount(), 7);
  EXPECT_EQ(FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from PassEntryFields where idField=899")), 0);
}

// Values round-trip; the password is stored as plain text (never its tagged form), reads back
// with "<" and ">" escaped in its tagged form, and its repetition is a copy that is not stored.
// With a data password the stored bytes do not show the secret.
TEST_P(PassEntries, ValuesAndSecrets) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  e->SetFieldByID(pfTitle, QStringLiteral("Bank"));
  e->SetFieldByID(802, QStringLiteral("me"));
  e->SetFieldByID(pfPassword, kSecret);
  e->SetNotesHTML(QStringLiteral("<b>Grüße</b>"));
  e->SetIconIndex(4);
  EXPECT_EQ(e->Subject(), QStringLiteral("Bank"));
  EXPECT_EQ(e->GetFieldByIDHTML(pfPassword), TextToHTML(kSecret));
  EXPECT_FALSE(e->CheckRepeat());  // the repetition is still empty
  e->SetFieldByID(pfRepeatPassword, kSecret);
  EXPECT_TRUE(e->CheckRepeat());
  list.Store(false);

  const QByteArray stored = Stored(e->idItem());
  const QByteArray secret = kSecret.toUtf8();
  if (GetParam()) {
    EXPECT_FALSE(stored.contains(secret));
    EXPECT_FALSE(stored.contains("s3cr3t"));
    EXPECT_FALSE(stored.contains("Bank"));
  } else {
    EXPECT_TRUE(stored.contains(secret));
    EXPECT_FALSE(stored.contains(TextToHTML(kSecret).toUtf8()));
    EXPECT_FALSE(stored.contains("00000324"));  // no record of the repetition
    EXPECT_TRUE(stored.startsWith("0000032100" "04Bank"));
  }

  TPassEntryList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  TPassEntry* r = again[0];
  EXPECT_FALSE(r->Modified());
  EXPECT_EQ(r->Subject(), QStringLiteral("Bank"));
  EXPECT_EQ(r->GetFieldByID(pfPassword), kSecret);
  EXPECT_EQ(r->GetFieldByIDHTML(pfPassword), TextToHTML(kSecret));
  EXPECT_EQ(r->GetFieldByID(pfRepeatPassword), kSecret);
  EXPECT_TRUE(r->CheckRepeat());
  EXPECT_EQ(r->NotesHTML(), QStringLiteral("<b>Grüße</b>"));
  EXPECT_EQ(r->GetFieldByID(pfNotes), QStringLiteral("Grüße"));
  EXPECT_EQ(r->IconIndex(), 4);
  EXPECT_EQ(r->LastChanged(), e->LastChanged());
  // The full text names each value once, without the repetition.
  EXPECT_EQ(r->FullText(), QStringLiteral("Title: Bank\r\nUser name: me\r\nPassword: ") + kSecret +
                               QStringLiteral("\r\nNotes: Grüße"));
  EXPECT_TRUE(r->IsEqual(*e));
  EXPECT_FALSE(r->IsEmpty());
  // Pseudo fields.
  const QString created = FormatDateTime(FormatSettings.ShortDateFormat + u' ' + FormatSettings.LongTimeFormat, r->Created());
  EXPECT_EQ(r->GetFieldByID(pfCreated), created);
  EXPECT_EQ(r->GetFieldByIDHTML(pfCreated), created);
  EXPECT_TRUE(r->GetFieldByID(pfAttachments).isEmpty());
}

// A field-data string longer than 2000 bytes continues in FieldsData2 and reads back as one
// string, also when the split falls inside a character.
TEST_P(PassEntries, SplitAt2000Bytes) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  e->SetFieldByID(pfTitle, QStringLiteral("T"));  // record of 12 + 1 bytes
  // Notes record: 12 bytes of header, then 1974 ASCII bytes put "ü" (2 bytes) across 2000.
  const QString notes = QString(1974, u'n') + QStringLiteral("ü") + QString(485, u'm');
  e->SetNotesHTML(notes);
  list.Store(false);
  const auto [a, b] = Parts(e->idItem());
  EXPECT_EQ(a.size(), 2000);
  EXPECT_EQ(b.size(), 13 + 12 + 1974 + 2 + 485 - 2000);
  TPassEntryList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0]->NotesHTML(), notes);
  EXPECT_EQ(again[0]->GetFieldByID(pfTitle), QStringLiteral("T"));
}

// A stored value of a field that is defined but not enabled is skipped when read, and gone
// after the next write.
TEST_P(PassEntries, DisabledFieldValueIsDropped) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  e->SetFieldByID(805, QStringLiteral("https://bank.example"));
  e->SetFieldByID(pfTitle, QStringLiteral("Bank"));
  list.Store(false);
  Exec(*FDB, QStringLiteral("update PassEntryFields set Enabled=0 where idField=805"));

  TPassEntryList again(Open());
  again.LoadAll();
  TPassEntry* r = again[0];
  EXPECT_EQ(again.Fields().EnabledCount(), 5);
  EXPECT_TRUE(r->GetFieldByID(805).isEmpty());
  EXPECT_EQ(r->GetFieldByID(pfTitle), QStringLiteral("Bank"));
  // By id: an empty value leaves the disabled field alone, a value enables it first.
  r->SetFieldByID(805, QString());
  EXPECT_FALSE(again.Fields().FindField(805)->IsEnabled());
  EXPECT_FALSE(r->Modified());
  r->SetIconIndex(1);
  again.Store(false);
  TPassEntryList third(Open());
  third.LoadAll();
  EXPECT_EQ(third.Fields().EnabledCount(), 5);
  third[0]->SetFieldByID(805, QStringLiteral("new"));
  EXPECT_EQ(third.Fields().EnabledCount(), 6);
  EXPECT_TRUE(third.Fields().FindField(805)->IsEnabled());
  EXPECT_EQ(third[0]->GetFieldByID(805), QStringLiteral("new"));
  EXPECT_EQ(third[0]->GetFieldByID(pfTitle), QStringLiteral("Bank"));
  if (!GetParam()) {
    EXPECT_FALSE(Stored(e->idItem()).contains("bank.example"));
  }
}

// The title field sets the Subject: a plain value as it is, tagged text without its tags.
TEST_P(PassEntries, TitleSetsSubject) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  const int p = Pos(list, pfTitle);
  e->SetField(p, QStringLiteral("a <b>"));
  EXPECT_EQ(e->Subject(), QStringLiteral("a <b>"));
  EXPECT_EQ(e->GetFieldHTML(p), QStringLiteral("a &lt;b&gt;"));
  e->SetFieldHTML(p, QStringLiteral("<b>Bold</b> title"));
  EXPECT_EQ(e->Subject(), QStringLiteral("Bold title"));
  EXPECT_EQ(e->GetField(p), QStringLiteral("Bold title"));
  // Positions outside the enabled fields hold no values.
  e->SetField(list.Fields().EnabledCount(), QStringLiteral("x"));
  e->SetField(-1, QStringLiteral("x"));
  EXPECT_LE(e->ValueCount(), list.Fields().EnabledCount());
  EXPECT_TRUE(e->GetField(99).isEmpty());
  // Plain text passes unchanged through the tagged form and back.
  for (const QString& s : {QStringLiteral("a  b\tc"), QStringLiteral("x\r\ny"), QStringLiteral("plain")})
    EXPECT_EQ(TagTextToText(s), s);
}

// Another user's entry that this user may not write is not changed by the setters.
TEST_P(PassEntries, ReadOnlyEntryKeepsItsValues) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  e->SetFieldByID(pfTitle, QStringLiteral("Mine"));
  list.Store(false);
  TDB* other = Open();
  other->Rights() = TUserRights{2, 0, false, false, false, false};  // may write nothing
  TPassEntryList theirs(other);
  theirs.LoadAll();
  ASSERT_EQ(theirs.Count(), 1);
  ASSERT_TRUE(theirs[0]->NetworkReadOnly());
  theirs[0]->SetFieldByID(pfTitle, QStringLiteral("Changed"));
  theirs[0]->SetNotesHTML(QStringLiteral("x"));
  EXPECT_EQ(theirs[0]->GetFieldByID(pfTitle), QStringLiteral("Mine"));
  EXPECT_FALSE(theirs[0]->Modified());
}

// Link ids in the values are expanded on reading and collapsed on writing; setting one value
// as tagged text keeps the links of the others.
TEST_P(PassEntries, LinksSurviveAnEditOfAnotherField) {
  TPassEntryList list(FDB);
  TPassEntry* target = list.AddNew();
  target->SetFieldByID(pfTitle, QStringLiteral("Target"));
  TPassEntry* e = list.AddNew();
  const QString url = GetItemLink(*FDB, itPassEntry, 0, target->idItem());
  const QString notes = QStringLiteral("see <a href=\"%1\">target</a>").arg(url);
  e->SetNotesHTML(notes);
  e->SetFieldByID(pfTitle, QStringLiteral("Linked"));
  list.Store(false);
  if (!GetParam()) {
    EXPECT_FALSE(Stored(e->idItem()).contains("qiro://"));
  }

  TPassEntryList again(Open());
  again.LoadAll();
  TPassEntry* r = again.FindItem(e->idItem());
  ASSERT_NE(r, nullptr);
  const TDateTime before = r->LastChanged();
  r->SetFieldByIDHTML(802, QStringLiteral("<i>user</i>"));
  const TDateTime edited = r->LastChanged();
  again.Store(false);
  EXPECT_EQ(r->LastChanged(), edited);  // rebuilding the links is no change of its own
  EXPECT_GE(edited, before);
  TPassEntryList third(Open());
  third.LoadAll();
  EXPECT_EQ(third.FindItem(e->idItem())->NotesHTML(), notes);
  EXPECT_EQ(third.FindItem(e->idItem())->GetFieldByID(802), QStringLiteral("user"));
}

// Copying into a list whose definitions differ adds the missing field by name; a secret goes
// over exactly, even where its tagged form would read back differently.
TEST_P(PassEntries, AssignAcrossFieldLists) {
  auto srcFile = CopyTemplateDatabase(TempPath(QStringLiteral("src.qiro")));
  auto src = OpenTestDB(srcFile);
  src->Rights() = TUserRights{-1, -1, true, false, false, false};
  TPassEntryList from(src.get());
  const int p = from.Fields().AddField(QStringLiteral("PIN"), 0);
  from.Fields()[p]->SetMasked(true);
  TPassEntry* s = from.AddNew();
  s->SetFieldByID(pfTitle, QStringLiteral("Card"));
  s->SetFieldByID(pfPassword, kSecret);
  s->SetFieldByID(from.Fields()[p]->idField(), QStringLiteral("1&lt;2"));
  s->SetNotesHTML(QStringLiteral("<u>n</u>"));
  s->SetIconIndex(9);

  TPassEntryList to(FDB);
  TPassEntry* t = to.AddNew();
  t->Assign(*s, false);
  const TPassEntryField* pin = static_cast<TPassEntryField*>(
      to.Fields().Items(to.Fields().IndexOfFieldByName(QStringLiteral("PIN"))));
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(pin->Masked());
  EXPECT_TRUE(pin->IsEnabled());
  EXPECT_EQ(t->GetFieldByID(pin->idField()), QStringLiteral("1&lt;2"));
  EXPECT_EQ(t->GetFieldByID(pfPassword), kSecret);
  EXPECT_EQ(t->NotesHTML(), QStringLiteral("<u>n</u>"));
  EXPECT_EQ(t->Subject(), QStringLiteral("Card"));
  EXPECT_EQ(t->IconIndex(), 9);
  EXPECT_NE(t->idItem(), s->idItem());
  to.Store(false);
  TPassEntryList again(Open());
  again.LoadAll();
  EXPECT_EQ(again[0]->GetFieldByID(pin->idField()), QStringLiteral("1&lt;2"));
  EXPECT_EQ(again[0]->GetFieldByID(pfPassword), kSecret);
}

// A value set to what it already is, an empty one past the last value included, leaves the
// stream record as it was.
TEST_P(PassEntries, UnchangedValueLeavesTheRecord) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  e->SetFieldByID(pfTitle, QStringLiteral("Bank"));
  const QByteArray before = StreamBytes(*e);
  const int last = list.Fields().EnabledCount() - 1;
  e->SetField(last, QString());
  e->SetFieldHTML(last, QString());
  e->SetFieldByID(pfTitle, QStringLiteral("Bank"));
  EXPECT_EQ(StreamBytes(*e), before);
}

// A field added for a copied definition never takes the id of another definition of the
// source (whose value the copy then wrote into it): the random state is set so that the new
// field draws the id the source's "Code" has.
TEST_P(PassEntries, AddedFieldTakesNoIdOfAnotherSourceField) {
  SetRandom64State(0x5eed);
  const int32_t next = CreateID(FirstUserFieldID);
  TPassEntryList from(FDB);
  const int32_t pin = from.Fields()[from.Fields().AddField(QStringLiteral("PIN"), 0)]->idField();
  ASSERT_GE(from.Fields().AddField(QStringLiteral("Code"), next), 0);
  TPassEntry* s = from.AddNew();
  s->SetFieldByID(pin, QStringLiteral("1234"));
  s->SetFieldByID(next, QStringLiteral("XY"));

  TPassEntryList to(FDB);  // the database's own definitions, without either field
  TPassEntry* t = to.AddNew();
  SetRandom64State(0x5eed);
  t->Assign(*s, false);
  for (const auto& [name, value] : {std::pair{"PIN", "1234"}, {"Code", "XY"}}) {
    const int p = to.Fields().IndexOfFieldByName(QLatin1String(name));
    ASSERT_GE(p, 0) << name;
    EXPECT_EQ(t->GetField(p), QLatin1String(value)) << name;
  }
}

// Streams carry the field definitions and the values; a value with a line break or the
// delimiter keeps every value in its place; a stream of another kind leaves the list empty.
TEST_P(PassEntries, Streams) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  e->SetFieldByID(pfTitle, QStringLiteral("A|\"quoted\""));
  e->SetFieldByID(802, QStringLiteral("two\r\nlines"));
  e->SetFieldByID(pfPassword, kSecret);
  e->SetNotesHTML(QStringLiteral("<b>n</b>"));
  e->SetIconIndex(2);
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  list.StoreToStream(buf);

  buf.seek(0);
  TPassEntryList pasted(FDB);
  pasted.LoadFromStream(buf);
  ASSERT_EQ(pasted.Count(), 1);
  TPassEntry* r = pasted[0];
  EXPECT_EQ(r->idItem(), e->idItem());  // not stored yet: a full copy
  EXPECT_EQ(r->GetFieldByID(pfTitle), QStringLiteral("A|\"quoted\""));
  EXPECT_EQ(r->GetFieldByID(802), QStringLiteral("two\r\nlines"));
  EXPECT_EQ(r->GetFieldByID(pfPassword), kSecret);
  EXPECT_EQ(r->NotesHTML(), QStringLiteral("<b>n</b>"));
  EXPECT_EQ(r->IconIndex(), 2);

  // Once the original is stored, pasting makes a new entry.
  list.Store(false);
  buf.seek(0);
  TPassEntryList again(FDB);
  again.LoadFromStream(buf);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_NE(again[0]->idItem(), e->idItem());
  EXPECT_EQ(again[0]->GetFieldByID(pfPassword), kSecret);

  QBuffer other;
  other.open(QIODevice::ReadWrite);
  const char kind = itContact;
  other.write(&kind, 1);
  other.write(QByteArray(16, '\0'));
  other.seek(0);
  TPassEntryList none(FDB);
  none.LoadFromStream(other);
  EXPECT_EQ(none.Count(), 0);
}

// Group names follow the order of the password-group view; loading by groups takes each
// entry once; an entry's own names come from its membership rows.
TEST_P(PassEntries, GroupNamesAndLoadingByGroups) {
  TPassEntryList entries(FDB);
  TPassEntry* a = entries.AddNew();
  a->SetFieldByID(pfTitle, QStringLiteral("a"));
  TPassEntry* b = entries.AddNew();
  b->SetFieldByID(pfTitle, QStringLiteral("b"));
  entries.Store(false);
  TPassGroupList groups(FDB);
  TPassGroup* g1 = groups.AddNew();
  g1->SetTitle(QStringLiteral("Work"));
  TPassGroup* g2 = groups.AddNew();
  g2->SetTitle(QStringLiteral("bank"));
  g1->AddPassEntries(QString::number(a->idItem()) + u',' + QString::number(b->idItem()));
  g2->AddPassEntry(QString::number(a->idItem()));
  groups.Store(false);

  TPassEntryList list(Open());
  list.LoadAll();
  TPassEntry* ra = list.FindItem(a->idItem());
  EXPECT_FALSE(list.GrNamesLoaded());
  EXPECT_EQ(ra->GetFieldByID(pfGroupNames), QStringLiteral("bank, Work"));  // by name, case aside
  EXPECT_TRUE(list.GrNamesLoaded());
  EXPECT_EQ(list.FindItem(b->idItem())->GroupNames(), QStringLiteral("Work"));
  ra->UpdateGroupNames();
  EXPECT_EQ(ra->GroupNames().split(QStringLiteral(", ")).size(), 2);

  // Descending names.
  TPassGroupView view(FDB);
  view.Load(0);
  view.SetSortField(-3);
  view.Store();
  list.LoadGroupNames();
  EXPECT_EQ(ra->GroupNames(), QStringLiteral("Work, bank"));

  TPassEntryList byGroups(FDB);
  byGroups.LoadGroups(QString::number(g1->idItem()) + u',' + QString::number(g2->idItem()));
  EXPECT_EQ(byGroups.Count(), 2);
  byGroups.LoadGroups(QString::number(g2->idItem()));
  ASSERT_EQ(byGroups.Count(), 1);
  EXPECT_EQ(byGroups[0]->idItem(), a->idItem());
  EXPECT_THROW(byGroups.LoadGroups(QStringLiteral("1) or (1=1")), EQIROError);

  TPassEntryList byIds(FDB);
  byIds.Load(QString::number(b->idItem()) + u',' + QString::number(a->idItem()));
  ASSERT_EQ(byIds.Count(), 2);
  EXPECT_EQ(byIds[0]->idItem(), b->idItem());
}

// A title longer than the Subject column is stored whole in its field; the Subject keeps what
// fits, cut at a whole character.
TEST_P(PassEntries, LongTitle) {
  TPassEntryList list(FDB);
  TPassEntry* e = list.AddNew();
  const QString title = QString(199, u'a') + QStringLiteral("äb");
  e->SetFieldByID(pfTitle, title);
  list.Store(false);
  TPassEntryList again(Open());
  again.LoadAll();
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0]->GetFieldByID(pfTitle), title);
  EXPECT_EQ(again[0]->Subject(), QString(199, u'a'));
}
