// A run stopped by a failing write at any point: the next run must end where an uninterrupted
// run ends, and a further run must change nothing.
#include <QFile>

#include "SyncFixture.h"
#include "database/WriteFaults.h"
#include "foundation/Random.h"
#include "model/config/Templates.h"
#include "model/config/Users.h"
#include "model/core/Attachments.h"

namespace {

/// Turns the write fault off however a test ends.
struct TWriteFaultOff {
  ~TWriteFaultOff() { InjectWriteFault(0); }
};

}  // namespace

class SyncFaultTest : public SyncTest {
 protected:
  void AddUser(int Side, const QString& Name) {
    TUserList u(&DB(Side));
    u.Load();
    TUser* user = u.AddNew();
    user->SetName(Name);
    u.Store();
    Tick();
  }
  void AddGroup(int Side, const QString& Name, const QStringList& Members) {
    WithContacts(
        Side,
        [&](TContactList& l) {
          TContactList people(&DB(Side), false);
          people.LoadAll();
          auto* g = static_cast<TContactGroup*>(l.AddNew());
          g->SetFieldByID(cfGroupName, Name);
          for (int i = 0; i < people.Count(); ++i)
            if (Members.contains(people[i]->GetFieldByID(cfFirstName))) g->AddContact(QString::number(people[i]->idItem()));
        },
        true);
    Tick();
  }
  void Attach(int Side, int64_t Parent, const QString& Name, const QByteArray& Data) {
    TAttachmentList a(&DB(Side), Parent);
    TAttachment* x = a.AddNew();
    x->SetFileName(Name);
    x->LoadDataFromStream(Data);
    a.Store(false, false);
    Tick();
  }
  void AddPassGroup(int Side, const QString& Title, int64_t Entry) {
    TPassGroupList g(&DB(Side));
    g.LoadAll();
    TPassGroup* group = g.AddNew();
    group->SetTitle(Title);
    group->AddPassEntry(QString::number(Entry));
    g.Store(false);
    Tick();
  }
  void AddTemplate(int Side, const QString& Name) {
    TTemplateList t(&DB(Side));
    t.LoadAll();
    TTemplate* x = t.AddNew();
    x->SetTemplateType(ttCannedResponse);
    x->SetName(Name);
    t.Store(false);
    Tick();
  }

  /// Everything of one side that a run may change, without ids (new records get random ids)
  /// and without times that a run sets to its own clock.
  QStringList State(int Side) {
    QStringList out;
    for (const QString& c : Contacts(Side)) out << QStringLiteral("contact ") + c;
    for (const QString& e : Entries(Side)) out << QStringLiteral("entry ") + e;
    out << QStringLiteral("trashed %1").arg(Trashed(Side));

    TContactList people(&DB(Side), false);
    people.LoadAll();
    QHash<int64_t, QString> name;
    for (int i = 0; i < people.Count(); ++i) name[people[i]->idItem()] = people[i]->GetFieldByID(cfFirstName);
    TContactFieldList& fields = people.Fields();
    for (int i = 0; i < fields.EnabledCount(); ++i)
      if (fields[i]->idField() >= 1000) {
        out << QStringLiteral("field ") + fields[i]->GetName();
        for (int j = 0; j < people.Count(); ++j)
          if (!people[j]->GetFieldByID(fields[i]->idField()).isEmpty())
            out << QStringLiteral("value ") + name[people[j]->idItem()] + u'=' + people[j]->GetFieldByID(fields[i]->idField());
      }
    TContactList groups(&DB(Side), true);
    groups.LoadAll();
    for (int i = 0; i < groups.Count(); ++i) {
      auto* g = static_cast<TContactGroup*>(groups[i]);
      QStringList members;
      for (const QString& m : g->GetContacts()) members << name.value(m.toLongLong(), QStringLiteral("?"));
      members.sort();
      out << QStringLiteral("group ") + g->GetFieldByID(cfGroupName) + u':' + members.join(u',');
    }
    for (int i = 0; i < people.Count(); ++i) {
      TAttachmentList a(&DB(Side), people[i]->idItem());
      a.Load(true);
      for (int j = 0; j < a.Count(); ++j)
        out << QStringLiteral("attachment %1/%2 %3").arg(name[people[i]->idItem()], a[j]->FileName()).arg(a[j]->DataStream().size());
    }

    TPassEntryList entries(&DB(Side));
    entries.LoadAll();
    TPassGroupList passGroups(&DB(Side));
    passGroups.LoadAll();
    for (int i = 0; i < passGroups.Count(); ++i) {
      QStringList members;
      for (const QString& m : passGroups[i]->PassEntries())
        if (TPassEntry* e = entries.FindItem(m.toLongLong())) members << e->GetFieldByID(pfTitle);
      members.sort();
      out << QStringLiteral("pass group ") + passGroups[i]->Title() + u':' + members.join(u',');
    }
    TUserList users(&DB(Side));
    users.Load();
    for (int i = 0; i < users.Count(); ++i) out << QStringLiteral("user %1 %2").arg(users[i]->Name()).arg(users[i]->Mask());
    TTemplateList templates(&DB(Side));
    templates.LoadAll();
    for (int i = 0; i < templates.Count(); ++i) out << QStringLiteral("template ") + templates[i]->Name();

    TSQLRef q = DB(Side).ExecReadSQL(QStringLiteral("select idDatabase,count(*) from SyncInfoView group by idDatabase"));
    while (!q->Eof()) {
      out << QStringLiteral("pairs of kind %1: %2").arg(q->Field(0).AsInteger()).arg(q->Field(1).AsInteger());
      q->Next();
    }
    q->Close();
    out.sort();
    return out;
  }
  QStringList State() { return State(1) + QStringList{QStringLiteral("--")} + State(2); }

  /// Sync() with the K-th write statement of the run itself failing (0: none); the number of
  /// write statements the run handed out. The databases are closed and opened again only after
  /// a failure (which leaves write transactions open), as that is what the time goes into.
  int64_t RunWithFault(int32_t Items, int64_t K) {
    Tick();
    ShowStatus(QString(), 0, true);
    InjectWriteFault(K);
    int64_t writes = 0;
    try {
      Synchronization(DB(1), DB(2), sdBoth, Items, true);
    } catch (...) {
      InjectWriteFault(0);
      HideStatus();
      Reopen();
      throw;
    }
    writes = WriteStatementCount();
    InjectWriteFault(0);
    HideStatus();
    Tick();
    return writes;
  }

  void SaveFiles() {
    for (auto& db : FDB) db.reset();
    for (int side : {1, 2}) {
      QFile::remove(FFile[side] + QStringLiteral(".saved"));
      ASSERT_TRUE(QFile::copy(FFile[side], FFile[side] + QStringLiteral(".saved")));
    }
    Reopen();
  }
  void RestoreFiles() {
    for (auto& db : FDB) db.reset();
    for (int side : {1, 2}) {
      QFile::remove(FFile[side]);
      ASSERT_TRUE(QFile::copy(FFile[side] + QStringLiteral(".saved"), FFile[side]));
    }
    Reopen();
  }
};

// Every write of a two-way run with deletions, changes on both sides and new records of several
// kinds is made to fail in turn; a rerun without the fault ends in the state of an uninterrupted
// run on both sides, and a further run changes nothing.
TEST_F(SyncFaultTest, ARerunAfterAFailedWriteEndsLikeAnUninterruptedRun) {
  TWriteFaultOff off;
  const int32_t items = siContacts | siPassEntries;
  AddUser(1, QStringLiteral("ALICE"));
  const int64_t ann = AddContact(1, "Ann", "Lee");
  AddContact(1, "Bob", "Ray");
  AddContact(2, "Dan", "Fox");
  AddContact(2, "Cid", "Orr");
  AddGroup(1, QStringLiteral("Friends"), {QStringLiteral("Ann")});
  Attach(1, ann, QStringLiteral("card.txt"), QByteArray(300, 'a'));
  AddPassGroup(1, QStringLiteral("Web"), AddEntry(1, "mail", "ann", "pw1"));
  AddEntry(2, "bank", "bob", "pw2");
  AddTemplate(1, QStringLiteral("Thanks"));
  ASSERT_TRUE(Sync(sdBoth, items));

  // Work on both sides since: a deletion to carry over, changes, new records.
  TrashContact(1, "Dan");
  ChangeContact(2, "Ann", [](TContact& c) { c.SetNotesHTML(QStringLiteral("changed on two")); });
  ChangeContact(1, "Bob", [](TContact& c) { c.SetFieldByID(cfCompany, QStringLiteral("Acme")); });
  WithContacts(1, [&](TContactList& l) {
    const int p = l.Fields().AddField(QStringLiteral("Pet name"), CreateID(10000));
    ASSERT_GE(p, 0);
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->GetFieldByID(cfFirstName) == QStringLiteral("Bob")) l[i]->SetFieldByID(l.Fields()[p]->idField(), QStringLiteral("Rex"));
  });
  Tick();
  const int64_t eve = AddContact(2, "Eve", "Kim");
  Attach(2, eve, QStringLiteral("photo.bin"), QByteArray(500, 'e'));
  AddGroup(2, QStringLiteral("Club"), {QStringLiteral("Eve"), QStringLiteral("Cid")});
  AddPassGroup(2, QStringLiteral("Bank"), AddEntry(2, "loan", "eve", "pw3"));
  AddUser(2, QStringLiteral("BOB"));
  AddTemplate(2, QStringLiteral("Regrets"));
  SaveFiles();

  const int64_t writes = RunWithFault(items, 0);
  const QStringList expected = State();
  ASSERT_TRUE(Sync(sdBoth, items));
  ASSERT_EQ(State(), expected) << "an uninterrupted run is not stable";
  ASSERT_GT(writes, 10);

  for (int64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes);
    RestoreFiles();
    EXPECT_THROW(RunWithFault(items, k), EDatabaseError);
    RunWithFault(items, 0);
    const QStringList after = State();
    EXPECT_EQ(after, expected);
    RunWithFault(items, 0);
    EXPECT_EQ(State(), after);
    if (HasFailure()) break;
  }
}
