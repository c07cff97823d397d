// A run stopped by a failing write at any point: the next run must end where an uninterrupted
// run ends, and a further run must change nothing.
#include <QFile>
#include <cstdio>
#include <QRegularExpression>
#include <algorithm>

#include "EveryKind.h"
#include "SyncFixture.h"
#include "database/WriteFaults.h"
#include "foundation/Random.h"
#include "support/TestPart.h"
#include "model/config/Templates.h"
#include "model/config/Users.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"
#include "model/config/Calendars.h"
#include "model/core/Attachments.h"
#include "model/core/ContactDates.h"
#include "model/notes/NoteIcons.h"
#include "model/notes/Notes.h"
#include "model/notes/TreeInfo.h"
#include "model/tasks/Reminders.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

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

  /// The rows of each query on both sides, each row led by its query's label.
  QStringList Tables(const std::vector<std::pair<QString, QString>>& Queries) {
    QStringList out;
    for (int side : {1, 2}) {
      for (const auto& [label, sql] : Queries)
        for (const QString& r : Rows(side, sql)) out << QStringLiteral("%1 %2 %3").arg(side).arg(label, r);
      for (const QString& r : Rows(side, QStringLiteral("select idDatabase,count(*) from SyncInfoView group by idDatabase")))
        out << QStringLiteral("%1 pairs of kind %2").arg(side).arg(r);
    }
    return out;
  }

  // The states of the families: their rows without ids, read through the names they join.
  QStringList NotesState() {
    QStringList out = Tables({
        {"tree", "select Name from NoteTrees"},
        {"note", "select t.Name,n.Title,p.Title,n.Status,iif(n.IconIndex>=100,octet_length(i.Icon),n.IconIndex) from Notes n "
                 "left join NoteTrees t on t.idNoteTree=n.idNoteTree left join Notes p on p.idNote=n.idParent and p.idNote<>n.idNote "
                 "left join NoteIcons i on i.idNoteIcon=n.IconIndex"},
        {"tab", "select n.Title,t.Name,t.Text,t.Status,d.TabIndex from NoteTabs t join Notes n on n.idNote=t.idNote "
                "left join NoteTabUserData d on d.idNoteTab=t.idNoteTab"},
        {"anchor", "select n.Title,t.Name,a.Name,a.ItemNo from Anchors a join NoteTabs t on t.idNoteTab=a.idParent "
                   "join Notes n on n.idNote=t.idNote"},
        {"icon", "select octet_length(Icon) from NoteIcons where idNoteIcon>=100"},
    });
    // A picture of a note names its tab by the tab's id: here by the tab's name.
    static const QRegularExpression cid(QStringLiteral("cid:(\\d+)"));
    for (int side : {1, 2}) {
      QHash<QString, QString> tabs;
      for (const QString& r : Rows(side, QStringLiteral("select idNoteTab,Name from NoteTabs")))
        tabs[r.section(u'|', 0, 0)] = r.section(u'|', 1);
      QStringList attachments;
      for (QString r : Rows(side, QStringLiteral("select n.Title,a.FileName,a.Size from Attachments a join Notes n on "
                                                  "n.idNote=a.idParent"))) {
        const QRegularExpressionMatch m = cid.match(r);
        if (m.hasMatch()) r.replace(m.capturedStart(1), m.capturedLength(1), tabs.value(m.captured(1), QStringLiteral("?")));
        attachments << QStringLiteral("%1 attachment %2").arg(side).arg(r);
      }
      attachments.sort();
      out += attachments;
    }
    return out;
  }
  QStringList TasksState() {
    return Tables({
        {"calendar", "select Name from Calendars"},
        {"task", "select t.Title,t.StartTime,t.EndTime,t.Status,t.Repeating,c.Name,p.Title,t.Location from Tasks t "
                 "left join Calendars c on c.idCalendar=t.Calendar left join Tasks p on p.idTask=t.idParent"},
        {"rule", "select t.Title,t.Status,r.OccurCount,r.RepeatType from RepeatInfo r join Tasks t on t.idTask=r.idTask"},
        {"list", "select Name from ToDoLists"},
        {"to-do", "select t.Title,t.Status,l.Name,p.Title,t.Completion from ToDos t "
                  "left join ToDoLists l on l.idToDoList=t.idList left join ToDos p on p.idToDo=t.idParent"},
    });
  }
  QStringList MailState() {
    return Tables({
        {"account", "select a.Name,a.InServer,i.Email,s.Server from MailAccounts a left join MailIdentities i on "
                    "i.idIdentity=a.idIdentity left join MailSMTPServers s on s.idServer=a.idOutServer"},
        {"identity", "select i.UserName,i.Email,a.Name from MailIdentities i left join MailAccounts a on a.idAccount=i.idAccount"},
        {"server", "select Server,Login from MailSMTPServers"},
        {"folder", "select a.Name,f.Name,p.Name from MailFolders f left join MailAccounts a on a.idAccount=f.idAccount "
                   "left join MailFolders p on p.idFolder=f.idParent"},
        {"message", "select m.Subject,f.Name,m.Status,m.Flagged,p.Subject from Messages m left join MailFolders f on "
                    "f.idFolder=m.idFolder left join Messages p on p.idMessage=m.idParent"},
        {"rule", "select Name,Enabled,ApplyAll from MailRules"},
        {"condition", "select r.Name,c.Field,c.NCheck,c.Text from MailRuleConditions c join MailRules r on r.idRule=c.idRule"},
        {"action", "select r.Name,a.NAction,f.Name,a.Text from MailRuleActions a join MailRules r on r.idRule=a.idRule "
                   "left join MailFolders f on f.idFolder=a.idFolder"},
        {"attachment", "select i.Email,x.FileName,x.Size from Attachments x join MailIdentities i on i.idIdentity=x.idParent"},
    });
  }

  /// The lines only one of two states has.
  static std::string Differences(const QStringList& Got, const QStringList& Wanted) {
    std::string out;
    for (const QString& l : Got)
      if (!Wanted.contains(l)) out += "\n  extra:   " + l.toStdString();
    for (const QString& l : Wanted)
      if (!Got.contains(l)) out += "\n  missing: " + l.toStdString();
    return out.empty() ? std::string("\n  the same lines in another number or order") : out;
  }

  /// Saves the files, makes an uninterrupted run and then, from the saved files again, a run
  /// failing at a write followed by a clean run: the clean run must end in the uninterrupted
  /// run's state (StateOf, without ids) and a further run must change nothing (with RowsStable
  /// no row of either database). Points 0 fails every write in turn; otherwise that many writes
  /// spread evenly over the run, the first and the last among them.
  void Sweep(int32_t Items, const std::function<QStringList()>& StateOf, int64_t Points = 0, bool RowsStable = false) {
    SaveFiles();
    const int64_t writes = RunWithFault(Items, 0);
    const QStringList expected = StateOf();
    RunWithFault(Items, 0);
    ASSERT_EQ(StateOf(), expected) << "an uninterrupted run is not stable";
    ASSERT_GT(writes, 10);

    std::vector<int64_t> ks;
    if (Points <= 0 || Points >= writes) {
      for (int64_t k = 1; k <= writes; ++k) ks.push_back(k);
    } else {
      for (int64_t i = 0; i < Points; ++i) ks.push_back(1 + i * (writes - 1) / std::max<int64_t>(Points - 1, 1));
    }
    // A CTest test may run a part of the points (QIRO_TEST_PART).
    const TTestPart part = TTestPart::FromEnvironment();
    int64_t failed = 0;
    for (size_t j = 0; j < ks.size(); ++j) {
      if (!part.Has(static_cast<int64_t>(j))) continue;
      const int64_t k = ks[j];
      SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes);
      RestoreFiles();
      EXPECT_THROW(RunWithFault(Items, k), EDatabaseError);
      ++failed;
      RunWithFault(Items, 0);
      const QStringList after = StateOf();
      EXPECT_TRUE(after == expected) << Differences(after, expected);
      const QStringList rows = RowsStable ? Dumps() : after;
      RunWithFault(Items, 0);
      const QStringList again = RowsStable ? Dumps() : StateOf();
      EXPECT_TRUE(again == rows) << Differences(again, rows);
      if (HasFailure()) break;
    }
    std::printf("[ SWEEP    ] failed %lld of the run's %lld writes in turn (part %lld of %lld)\n",
                static_cast<long long>(failed), static_cast<long long>(writes), static_cast<long long>(part.Index + 1),
                static_cast<long long>(part.Count));
  }
  /// Every row of both databases, each led by its side.
  QStringList Dumps() {
    QStringList out;
    for (int side : {1, 2})
      for (const QString& r : EveryKind::Dump(DB(side))) out << QString::number(side) + u' ' + r;
    return out;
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

  Sweep(items, [&] { return State(); });
}

// A run stopped by a failing write at any point leaves no copy without its pair row: were one
// left, a change of its source before the next run would make that run copy the source again
// beside it (and the copy back the other way), two of each on both sides for good.
TEST_F(SyncFaultTest, AFailedWriteLeavesNoCopyWithoutItsPair) {
  TWriteFaultOff off;
  Attach(1, AddContact(1, "Ann", "Lee"), QStringLiteral("ann.txt"), QByteArray(300, 'a'));
  AddContact(1, "Bob", "Ray");
  Attach(2, AddContact(2, "Cid", "Orr"), QStringLiteral("cid.txt"), QByteArray(200, 'c'));
  AddContact(2, "Dan", "Fox");
  AddEntry(1, "mail", "ann", "pw1");
  AddEntry(2, "bank", "bob", "pw2");
  const int32_t items = siContacts | siPassEntries;
  const auto attachments = [this](int Side, const std::function<void(TAttachment&)>& F) {
    TAttachmentList a(&DB(Side), 0);
    a.LoadAll(false);
    QStringList names;
    for (int i = 0; i < a.Count(); ++i) {
      if (F) F(*a[i]);
      names << a[i]->FileName();
    }
    if (F) a.Store(false, false);
    names.sort();
    return names;
  };
  SaveFiles();
  const int64_t writes = RunWithFault(items, 0);
  ASSERT_GT(writes, 4);
  for (int64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes);
    RestoreFiles();
    EXPECT_THROW(RunWithFault(items, k), EDatabaseError);
    Tick();
    // Every record renamed at its source only: a copy that kept no pair no longer equals it.
    for (int side : {1, 2}) {
      const QStringList own = side == 1 ? QStringList{"Ann", "Bob", "mail", "ann.txt"}
                                        : QStringList{"Cid", "Dan", "bank", "cid.txt"};
      attachments(side, [&](TAttachment& a) {
        if (own.contains(a.FileName())) a.SetFileName(a.FileName() + u'+');
      });
      WithContacts(side, [&](TContactList& l) {
        for (int i = 0; i < l.Count(); ++i)
          if (own.contains(l[i]->GetFieldByID(cfFirstName)))
            l[i]->SetFieldByID(cfFirstName, l[i]->GetFieldByID(cfFirstName) + u'+');
      });
      TPassEntryList l(&DB(side));
      l.LoadAll();
      for (int i = 0; i < l.Count(); ++i)
        if (own.contains(l[i]->GetFieldByID(pfTitle))) l[i]->SetFieldByID(pfTitle, l[i]->GetFieldByID(pfTitle) + u'+');
      l.Store(false);
      Tick();
    }
    RunWithFault(items, 0);
    for (int side : {1, 2}) {
      QStringList names;
      for (const QString& c : Contacts(side)) names << c.section(u'|', 0, 0);
      EXPECT_EQ(names, (QStringList{"Ann+", "Bob+", "Cid+", "Dan+"})) << "side " << side;
      QStringList titles;
      for (const QString& e : Entries(side)) titles << e.section(u'|', 0, 0);
      EXPECT_EQ(titles, (QStringList{"bank+", "mail+"})) << "side " << side;
      // A renamed attachment of an unchanged contact stays as it is on the other side; what
      // counts is that each is there once.
      QStringList files = attachments(side, nullptr);
      files.replaceInStrings(QStringLiteral("+"), QString());
      EXPECT_EQ(files, (QStringList{"ann.txt", "cid.txt"})) << "side " << side;
    }
    if (HasFailure()) break;
  }
}

// --- the notes family -------------------------------------------------------------------------

namespace {

/// A small uncompressed bitmap of 2 x 2 pixels of 24 bits in the given colour.
QByteArray Bitmap(uint8_t Red) {
  QByteArray b(54 + 2 * 8, '\0');
  const auto put = [&](int At, uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i) b[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 2, 4);
  put(22, 2, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) b[54 + y * 8 + x * 3 + 2] = static_cast<char>(Red + x + y);
  return b;
}

}  // namespace

class SyncFaultNotesTest : public SyncFaultTest {
 protected:
  int32_t AddIcon(int Side, const QByteArray& Picture) {
    TNoteIconList l(&DB(Side));
    TNoteIcon* i = l.AddNew();
    i->SetIcon(Picture);
    l.Store(false);
    Tick();
    return i->idNoteIcon();
  }
};

// Note trees, notes with their tabs, an anchor, a note icon and a note attachment, changed on
// both sides and with a note trashed, each write of the run failing in turn.
TEST_F(SyncFaultNotesTest, ARerunAfterAFailedWriteEndsLikeAnUninterruptedRun) {
  TWriteFaultOff off;
  const int32_t work = AddTree(1, QStringLiteral("Work"));
  AddNote(1, QStringLiteral("Plan"), work, 0, {QStringLiteral("A=a"), QStringLiteral("B=b")});
  AddNote(1, QStringLiteral("Old"), work, 0, {QStringLiteral("O=o")});
  AddNote(2, QStringLiteral("Home"), 0, 0, {QStringLiteral("H=h")});
  ASSERT_TRUE(Sync(sdBoth, siNotes));

  {
    TNoteList l(&DB(1), false);
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Title() == QStringLiteral("Old")) l.DeleteItems(QString::number(l[i]->idItem()), true, false);
    Tick();
  }
  ChangeNote(2, QStringLiteral("Plan"), [](TNote& n) {
    n.Tabs()[1]->SetText(QStringLiteral("b changed on two"));
    TNoteTab* t = n.Tabs().AddNew();
    t->SetName(QStringLiteral("C"));
    t->SetText(QStringLiteral("c"));
  });
  const int32_t icon = AddIcon(1, Bitmap(0x40));
  const int64_t idea = AddNote(1, QStringLiteral("Idea"), AddTree(1, QStringLiteral("Ideas")), 0,
                               {QStringLiteral("X=x"), QStringLiteral("Y=y")});
  ChangeNote(1, QStringLiteral("Idea"), [&](TNote& n) {
    n.SetIconIndex(icon);
    n.Tabs()[0]->Anchors().AddNew()->SetName(QStringLiteral("top"));
    n.Tabs()[0]->SetText(QStringLiteral("x with an anchor"));
  });
  {
    TNoteList l(&DB(1), false);
    l.LoadAll();
    l.LoadTabs(false, 0);
    Attach(1, idea, QStringLiteral("image.png"), QByteArray(400, 'p'),
           QStringLiteral("cid:") + QString::number(l.FindItem(idea)->Tabs()[0]->idItem()));
  }
  AddNote(2, QStringLiteral("Sub"), 0,
          DB(2).ReadFieldAsInt64(QStringLiteral("select idNote from Notes where Title='Plan'")),
          {QStringLiteral("S=s")});

  Sweep(siNotes, [&] { return NotesState(); });
}

// --- calendars, tasks, to-do lists and to-dos ------------------------------------------------

class SyncFaultTasksTest : public SyncFaultTest {
 protected:
  static TDateTime At(int Day, int Hour) { return EncodeDateTime(2025, 4, Day, Hour, 0); }
  /// Trashes the task of that title (a master with its series).
  void TrashTask(int Side, const QString& Title) {
    TTaskList l(&DB(Side));
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Title() == Title && (l[i]->Repeating() == 0 || l[i]->idParent() == l[i]->idItem())) {
        DeleteTask(l[i], dtmSeries, true, false);
        break;
      }
    Tick();
  }
  void AddToDo(int Side, const QString& Title, const QString& Parent = QString(), int32_t List = 0) {
    WithToDos(Side, [&](TToDoList& l) {
      TToDo* t = l.AddNew();
      t->SetTitle(Title);
      t->SetDueDate(EncodeDateTime(2025, 4, 3));
      for (int i = 0; i < l.Count(); ++i)
        if (l[i]->Title() == Parent) t->SetidParent(l[i]->idItem());
      if (List) t->SetidList(List);
    });
  }
};

// Calendars with single tasks and recurring series, to-do lists with to-dos under others,
// changed, trashed and added on both sides, each write of the run failing in turn.
TEST_F(SyncFaultTasksTest, ARerunAfterAFailedWriteEndsLikeAnUninterruptedRun) {
  TWriteFaultOff off;
  const int32_t items = siTasks | siToDos;
  const int32_t work = AddCalendar(1, QStringLiteral("Work"));
  AddTask(1, QStringLiteral("Meet"), At(1, 9), work);
  AddTask(2, QStringLiteral("Call"), At(1, 11));
  AddSeries(2, QStringLiteral("Yoga"), At(2, 7), 3);
  const int32_t shop = AddList(1, QStringLiteral("Shop"));
  AddToDo(1, QStringLiteral("Milk"), QString(), shop);
  AddToDo(2, QStringLiteral("Fix"));
  ASSERT_TRUE(Sync(sdBoth, items));

  TrashTask(1, QStringLiteral("Yoga"));
  TrashTask(1, QStringLiteral("Call"));
  WithTasks(2, [](TTaskList& l) {
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Title() == QStringLiteral("Meet")) l[i]->SetLocation(QStringLiteral("room 2"));
  });
  AddSeries(1, QStringLiteral("Run"), At(5, 6), 3);
  AddTask(2, QStringLiteral("Lunch"), At(3, 12), AddCalendar(2, QStringLiteral("Home")));
  AddToDo(1, QStringLiteral("Eggs"), QStringLiteral("Milk"), shop);
  WithToDos(2, [](TToDoList& l) {
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Title() == QStringLiteral("Fix")) l[i]->SetCompletion(50);
  });
  AddToDo(2, QStringLiteral("Paint"), QString(), AddList(2, QStringLiteral("House")));

  Sweep(items, [&] { return TasksState(); });
}

// --- mail -------------------------------------------------------------------------------------

class SyncFaultMailTest : public SyncFaultTest {
 protected:
  int64_t Inbox(int Side) {
    return DB(Side).ReadFieldAsInt64(QStringLiteral("select first 1 InboxFolder from MailAccounts where Name='Work'"));
  }
  int64_t AddFolder(int Side, const QString& Name) {
    TMailAccountList accounts(&DB(Side));
    accounts.LoadAll();
    accounts.LoadFolders();
    TMailFolder* f = accounts[0]->Folders().AddNew();
    f->SetName(Name);
    accounts.StoreFolders();
    Tick();
    return f->idItem();
  }
  int64_t AddMessage(int Side, int64_t Folder, const QString& Subject, int64_t Parent = 0) {
    TMessageList l(&DB(Side));
    TMessage* m = l.AddNew();
    m->SetidFolder(static_cast<int32_t>(Folder));
    m->SetidAccount(DB(Side).ReadFieldAsInteger(QStringLiteral("select idAccount from MailFolders where idFolder=%1").arg(Folder)));
    m->SetSourceText(QStringLiteral("From: Ann <ann@a.example>\r\nSubject: %1\r\nMessage-ID: <%1@a.example>\r\n"
                                    "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody of %1\r\n")
                         .arg(Subject)
                         .toUtf8());
    m->SetidParent(Parent);
    m->Store(false, true, true);
    Tick();
    return m->idItem();
  }
};

// An account with its identity, folders, messages (one a reply), a rule and an identity
// attachment, changed and added on both sides, each write of the run failing in turn.
TEST_F(SyncFaultMailTest, ARerunAfterAFailedWriteEndsLikeAnUninterruptedRun) {
  TWriteFaultOff off;
  AddAccount(1, QStringLiteral("Work"), QStringLiteral("ann@work.example"));
  ASSERT_TRUE(Sync(sdBoth, siMail));

  const int64_t projects = AddFolder(1, QStringLiteral("Projects"));
  const int64_t hello = AddMessage(1, projects, QStringLiteral("hello"));
  AddMessage(1, projects, QStringLiteral("reply"), hello);
  AddMessage(2, Inbox(2), QStringLiteral("news"));
  DB(1).ExecWriteSQL(1, QStringLiteral("insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) "
                                       "values(500,'2025-03-01 10:30','Sort',1,0,0)"), false);
  DB(1).ExecWriteSQL(1, QStringLiteral("insert into MailRuleConditionView (idRule,idCondition,Field,NCheck,Text) "
                                       "values(500,77,2,1,'boss')"), false);
  DB(1).ExecWriteSQL(1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(500,1,%1,'')")
                            .arg(projects), false);
  Tick();
  Attach(2, DB(2).ReadFieldAsInt64(QStringLiteral("select first 1 idIdentity from MailIdentities")),
         QStringLiteral("logo.png"), QByteArray(500, 'l'));
  AddAccount(2, QStringLiteral("Home"), QStringLiteral("ann@home.example"));

  Sweep(siMail, [&] { return MailState(); });
}

// A new account and its identity, the run failing at each of its writes in turn: after a rerun
// every account names an identity of its own database, and that identity names the account.
TEST_F(SyncFaultMailTest, AnAccountAndItsIdentityStayJoinedAfterAFailedRun) {
  TWriteFaultOff off;
  AddAccount(2, QStringLiteral("Home"), QStringLiteral("ann@home.example"));
  SaveFiles();
  const int64_t writes = RunWithFault(siMail, 0);
  const TTestPart part = TTestPart::FromEnvironment();
  for (int64_t k = 1; k <= writes; ++k) {
    if (!part.Has(k - 1)) continue;
    SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes);
    RestoreFiles();
    EXPECT_THROW(RunWithFault(siMail, k), EDatabaseError);
    RunWithFault(siMail, 0);
    for (int side : {1, 2})
      EXPECT_EQ(Rows(side, QStringLiteral("select a.Name,i.Email,b.Name from MailAccounts a left join MailIdentities i on "
                                          "i.idIdentity=a.idIdentity left join MailAccounts b on b.idAccount=i.idAccount "
                                          "where a.Name='Home'")),
                QStringList{QStringLiteral("Home|ann@home.example|Home")})
          << "side " << side;
    if (HasFailure()) break;
  }
}

// A run that stopped after copying a tab with its anchors but before writing their pairs: the
// next run pairs the tabs again by the equality test, and their anchors by position where their
// names agree.
TEST_F(SyncFaultNotesTest, TheAnchorsOfTabsPairedByTheEqualityTestPair) {
  AddNote(1, QStringLiteral("Plan"), 0, 0, {QStringLiteral("Main=text")});
  ChangeNote(1, QStringLiteral("Plan"), [&](TNote& n) {
    n.Tabs()[0]->Anchors().AddNew()->SetName(QStringLiteral("top"));
    n.Tabs()[0]->Anchors().AddNew()->SetName(QStringLiteral("end"));
    n.Tabs()[0]->SetText(QStringLiteral("text with anchors"));
  });
  ASSERT_TRUE(Sync(sdBoth, siNotes));
  for (int side : {1, 2})
    DB(side).ExecWriteSQL(1, QStringLiteral("delete from SyncInfo where idDatabase in (%1,%2)").arg(skNoteTabs).arg(skAnchors),
                          false);
  ASSERT_TRUE(Sync(sdBoth, siNotes));

  const QString pairs = QStringLiteral("select count(*) from SyncInfoView where idDatabase=%1").arg(skNoteTabs);
  EXPECT_EQ(DB(1).ReadFieldAsInteger(pairs) + DB(2).ReadFieldAsInteger(pairs), 1);
  auto anchors = GetSyncInfo(skAnchors, DB(1), DB(2), stQIROSync);
  ASSERT_EQ(anchors->Count(), 2);
  const QString name = QStringLiteral("select Name from Anchors where idAnchor=:P0");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(DB(1).ReadFieldAsString(name, (*anchors)[i]->idLocalRecord()),
              DB(2).ReadFieldAsString(name, (*anchors)[i]->idRecord()));
  EXPECT_EQ(Rows(2, QStringLiteral("select Name from Anchors")), (QStringList{"end", "top"}));
}

// --- every kind at once ----------------------------------------------------------------------

// The first run between two databases holding every kind (users, categories, contacts, password
// entries, notes with links, a recurring meeting, to-dos with attachments, mail with its
// configuration, messages with attachments and a rule) fails at writes spread over the whole
// run; a rerun ends in the uninterrupted run's state and a further run changes no row. The
// number of writes failed is bounded for CI's time (QIRO_WHOLE_SWEEP_POINTS sets it, 0 for
// every write).
TEST_F(SyncFaultTest, AWholeRunOverEveryKindRerunAfterAFailedWriteEndsLikeAnUninterruptedRun) {
  TWriteFaultOff off;
  for (int side : {1, 2}) EveryKind::Fill(DB(side), side, [this] { Tick(); });
  const int64_t points = qEnvironmentVariableIsSet("QIRO_WHOLE_SWEEP_POINTS")
                             ? qEnvironmentVariableIntValue("QIRO_WHOLE_SWEEP_POINTS")
                             : 8;
  Sweep(
      EveryKind::Items,
      [&] {
        return State() + NotesState() + TasksState() + MailState() +
               Tables({{"attachment", "select FileName,Size from Attachments"}, {"link", "select count(*) from Links"}});
      },
      points, true);
}

// Once both databases are open, a run after which nothing changed on either side writes no
// statement at all: every kind compares and leaves its rows, pairs and attachments alone.
TEST_F(SyncFaultTest, ARunWithNothingChangedWritesNothing) {
  TWriteFaultOff off;
  const int32_t items = siContacts | siNotes | siTasks | siToDos | siPassEntries;
  AddUser(1, QStringLiteral("ALICE"));
  const int64_t ann = AddContact(1, "Ann", "Lee");
  AddContact(2, "Dan", "Fox");
  AddGroup(1, QStringLiteral("Friends"), {QStringLiteral("Ann")});
  Attach(1, ann, QStringLiteral("card.txt"), QByteArray(300, 'a'));
  AddEntry(1, "mail", "ann", "pw1");
  AddEntry(2, "bank", "bob", "pw2");
  AddTemplate(1, QStringLiteral("Thanks"));
  AddTask(1, QStringLiteral("Dentist"), EncodeDateTime(2025, 4, 3, 9, 0));
  AddTask(2, QStringLiteral("Review"), EncodeDateTime(2025, 4, 4, 10, 0));
  AddNote(1, QStringLiteral("Plans"));
  AddNote(2, QStringLiteral("Ideas"), 0, 0, {QStringLiteral("One=first"), QStringLiteral("Two=second")});
  ASSERT_TRUE(Sync(sdBoth, items));

  EXPECT_EQ(RunWithFault(items, 0), 0);
  EXPECT_EQ(RunWithFault(items, 0), 0);
}

// The same over every kind at once, mail and its configuration included.
TEST_F(SyncFaultTest, ARunOverEveryKindWithNothingChangedWritesNothing) {
  TWriteFaultOff off;
  for (int side : {1, 2}) EveryKind::Fill(DB(side), side, [this] { Tick(); });
  RunWithFault(EveryKind::Items, 0);
  EXPECT_EQ(RunWithFault(EveryKind::Items, 0), 0);
}

// A run after which nothing changed reads no item's content either: the lists come without
// their texts, field data, tags and message bodies' sizes, and the merge names no record whose
// content it needs.
TEST_F(SyncFaultTest, ARunOverEveryKindWithNothingChangedReadsNoContent) {
  TWriteFaultOff off;
  for (int side : {1, 2}) EveryKind::Fill(DB(side), side, [this] { Tick(); });
  RunWithFault(EveryKind::Items, 0);
  QStringList reads;
  struct TLogOff {
    ~TLogOff() {
      TDB::SetSQLLogWriter(nullptr);
      DebugMode = false;
    }
  } logOff;
  TDB::SetSQLLogWriter([&](const QString& Line) {
    if (Line.contains(QLatin1String("select"), Qt::CaseInsensitive)) reads << Line;
  });
  DebugMode = true;
  RunWithFault(EveryKind::Items, 0);
  DebugMode = false;
  const QRegularExpression content(QStringLiteral("\\b(FieldsData|FieldsData2|Text2|ResizedImages)\\b|char_length\\(Body\\)"),
                                   QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  for (const QString& r : reads)
    if (content.match(r).hasMatch()) found << r;
  EXPECT_FALSE(reads.isEmpty());
  EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// The links of copied items that point into their source database point at the partners
// afterwards, in both directions; copies without links keep none.
TEST_F(SyncFaultTest, LinksOfCopiedItemsPointAtThePartners) {
  const auto idOf = [&](int Side, const QString& First) {
    TContactList l(&DB(Side), false);
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->GetFieldByID(cfFirstName) == First) return l[i]->idItem();
    return int64_t(0);
  };
  const auto link = [&](int Side, int64_t From, int64_t To) {
    DB(Side).ExecWriteSQL(1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(%1,%2,1,'/contacts/%3')")
                                 .arg(CreateID(itContact)).arg(From).arg(To), false);
  };
  const int64_t ann = AddContact(1, "Ann", "Lee");
  const int64_t bob = AddContact(1, "Bob", "Ray");
  AddContact(1, "Cid", "Orr");
  const int64_t dan = AddContact(2, "Dan", "Fox");
  const int64_t eve = AddContact(2, "Eve", "Day");
  link(1, ann, bob);
  link(2, dan, eve);
  Tick();
  ASSERT_TRUE(Sync(sdBoth, siContacts));

  const auto links = [&](int Side, const QString& First) {
    return Rows(Side, QStringLiteral("select Link from Links where idItem=%1").arg(idOf(Side, First)));
  };
  EXPECT_EQ(links(2, "Ann"), QStringList{QStringLiteral("/contacts/%1").arg(idOf(2, "Bob"))});
  EXPECT_EQ(links(1, "Dan"), QStringList{QStringLiteral("/contacts/%1").arg(idOf(1, "Eve"))});
  EXPECT_TRUE(links(2, "Bob").isEmpty());
  EXPECT_TRUE(links(2, "Cid").isEmpty());
  EXPECT_TRUE(links(1, "Eve").isEmpty());
}

// A contact only the administrator and one user may see, where that user owns another bit on
// each side, is copied both ways; every write of the run fails in turn. After the rerun each
// side's copy grants access to the same people as its source, never to the user who owns the
// source's bit on the target side.
TEST_F(SyncFaultTest, ARerunAfterAFailedWriteGrantsAccessOnlyToTheSameUsers) {
  TWriteFaultOff off;
  for (const QString& name : {QStringLiteral("ALICE"), QStringLiteral("CAROL")}) AddUser(1, name);
  for (const QString& name : {QStringLiteral("CAROL"), QStringLiteral("ALICE")}) AddUser(2, name);
  const auto carol = [this](int Side) {
    TUserList users(&DB(Side));
    users.Load();
    return static_cast<uint64_t>(users.FindUser(1)->Mask() | users.FindUser(QStringLiteral("CAROL"))->Mask());
  };
  const QString restricted[3] = {QString(), QStringLiteral("Sue"), QStringLiteral("Tom")};
  for (int side : {1, 2}) {
    AddContact(side, restricted[side], QStringLiteral("Hidden"));
    ChangeContact(side, restricted[side], [&](TContact& c) { c.SetAccess(carol(side)); });
  }
  const QStringList expected = {QStringLiteral("Sue|Hidden|||%1").arg(carol(1)),
                                QStringLiteral("Tom|Hidden|||%1").arg(carol(1)), QStringLiteral("--"),
                                QStringLiteral("Sue|Hidden|||%1").arg(carol(2)),
                                QStringLiteral("Tom|Hidden|||%1").arg(carol(2))};
  SaveFiles();
  const int64_t writes = RunWithFault(siContacts, 0);
  ASSERT_EQ(Contacts(1) + QStringList{QStringLiteral("--")} + Contacts(2), expected);
  for (int64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE(testing::Message() << "write " << k << " of " << writes);
    RestoreFiles();
    EXPECT_THROW(RunWithFault(siContacts, k), EDatabaseError);
    RunWithFault(siContacts, 0);
    EXPECT_EQ(Contacts(1) + QStringList{QStringLiteral("--")} + Contacts(2), expected);
    if (HasFailure()) break;
  }
}

// --- a copy and its pair row, kind by kind ----------------------------------------------------

/// One kind of the sweep below: its items, the records each side starts with (by name), and
/// how a renamed record reads back (%1: its name).
struct TPairCase {
  const char* Kind;
  int32_t Items;
  QStringList Own[3];
  const char* Renamed = "%1+";
};

void PrintTo(const TPairCase& Case, std::ostream* Out) { *Out << Case.Kind; }

class SyncFaultPairsTest : public SyncFaultMailTest, public testing::WithParamInterface<TPairCase> {
 protected:
  /// With a Name, adds a record of the case's kind so named to Side; else with Rename, renames
  /// Side's records named there (a '+' after each); else reads Side's records by name.
  QStringList Records(int Side, const QString& Name, const QStringList* Rename) {
    const QString kind = QLatin1String(GetParam().Kind);
    QStringList names;
    const auto renamed = [&](const QString& N) { return Rename && Rename->contains(N) ? N + u'+' : N; };
    if (kind == QLatin1String("tasks")) {
      if (!Name.isEmpty()) AddTask(Side, Name, EncodeDateTime(2025, 4, 1, 9, 0));
      else
        WithTasks(Side, [&](TTaskList& l) {
          for (int i = 0; i < l.Count(); ++i) {
            if (Rename) l[i]->SetTitle(renamed(l[i]->Title()));
            names << l[i]->Title();
          }
        });
    } else if (kind == QLatin1String("notes")) {
      // Two tabs each: a tab stored without its note, or twice, shows in the names.
      if (!Name.isEmpty()) AddNote(Side, Name, 0, 0, {Name + QStringLiteral(" a=a"), Name + QStringLiteral(" b=b")});
      else if (Rename) {
        for (const QString& n : *Rename) ChangeNote(Side, n, [&](TNote& x) { x.SetTitle(n + u'+'); });
        ChangeNote(Side, QStringLiteral("Both"), [&](TNote& x) {
          for (int i = 0; i < x.Tabs().Count(); ++i)
            if (x.Tabs()[i]->Name() == BothTab(Side)) x.Tabs()[i]->SetName(BothTab(Side) + u'+');
        });
      }
      else {
        // Each note as "title|its tabs' names".
        QMap<QString, QStringList> tabs;
        for (const QString& r : Rows(Side, QStringLiteral("select n.idNote,n.Title,t.Name from Notes n left join NoteTabs t "
                                                          "on t.idNote=n.idNote and t.Status=0 where n.Status=0")))
          tabs[r.section(u'|', 0, 1)] << r.section(u'|', 2);
        for (auto it = tabs.begin(); it != tabs.end(); ++it) {
          it->sort();
          names << it.key().section(u'|', 1) + u'|' + it->join(u',');
        }
      }
    } else if (kind == QLatin1String("folders")) {
      if (!Name.isEmpty()) {
        AddFolder(Side, Name);
      } else {
        TMailAccountList accounts(&DB(Side));
        accounts.LoadAll();
        accounts.LoadFolders();
        // The account's own folders (Inbox and the like) are left out.
        QStringList own = GetParam().Own[1] + GetParam().Own[2];
        for (int a = 0; a < accounts.Count(); ++a)
          for (int i = 0; i < accounts[a]->Folders().Count(); ++i) {
            TMailFolder* f = accounts[a]->Folders()[i];
            if (Rename && Rename->contains(f->Name())) f->SetName(f->Name() + u'+');
            if (own.contains(f->Name()) || own.contains(f->Name().chopped(1))) names << f->Name();
          }
        if (Rename) accounts.StoreFolders();
        Tick();
      }
    } else if (kind == QLatin1String("messages")) {
      // A message does not change its subject: it moves to the folder Later.
      if (!Name.isEmpty()) {
        AddMessage(Side, Inbox(Side), Name);
      } else {
        TMessageList l(&DB(Side));
        l.LoadFromAccount(DB(Side).ReadFieldAsInteger(QStringLiteral("select idAccount from MailAccounts where Name='Work'")), false);
        for (int i = 0; i < l.Count(); ++i) {
          if (Rename && Rename->contains(l[i]->Subject())) {
            l[i]->SetidFolder(DB(Side).ReadFieldAsInteger(QStringLiteral("select idFolder from MailFolders where Name='Later'")));
            l[i]->Store(false);
          }
          names << l[i]->Subject() + u'|' +
                       DB(Side).ReadFieldAsString(QStringLiteral("select Name from MailFolders where idFolder=%1").arg(l[i]->idFolder()));
        }
        Tick();
      }
    } else if (kind == QLatin1String("dated contacts")) {
      // A birthday with a reminder: the copy of a new contact is written before the rest.
      if (!Name.isEmpty()) {
        const int64_t id = AddContact(Side, Name, QStringLiteral("Lee"));
        ChangeContact(Side, Name, [](TContact& c) { c.SetFieldByID(cfBirthday, FormatContactDate(EncodeDateTime(1990, 4, 3))); });
        TContFieldReminder r(&DB(Side), id, cfBirthday);
        r.SetTime(EncodeDateTime(1990, 4, 3));
        r.Store(2, false, false);
        Tick();
      } else {
        if (Rename)
          for (const QString& n : *Rename) ChangeContact(Side, n, [&](TContact& c) { c.SetFieldByID(cfFirstName, n + u'+'); });
        for (const QString& c : Contacts(Side)) names << c.section(u'|', 0, 0);
      }
    } else if (kind == QLatin1String("templates")) {
      TTemplateList l(&DB(Side));
      l.LoadAll();
      if (!Name.isEmpty()) {
        TTemplate* x = l.AddNew();
        x->SetTemplateType(ttCannedResponse);
        x->SetName(Name);
      }
      for (int i = 0; i < l.Count(); ++i) {
        l[i]->SetName(renamed(l[i]->Name()));
        names << l[i]->Name();
      }
      l.Store(false);
      Tick();
    }
    names.sort();
    return names;
  }
  /// What each side has before the run: for notes, a note of both sides (paired by a run) to
  /// which each side then adds a tab of its own, which the run copies as a tab alone.
  void Prepare() {
    const QLatin1String kind(GetParam().Kind);
    if (kind == QLatin1String("messages") || kind == QLatin1String("folders")) {
      AddAccount(1, QStringLiteral("Work"), QStringLiteral("ann@work.example"));
      if (kind == QLatin1String("messages")) AddFolder(1, QStringLiteral("Later"));
      ASSERT_TRUE(Sync(sdBoth, siMail));
    }
    if (QLatin1String(GetParam().Kind) != QLatin1String("notes")) return;
    AddNote(1, QStringLiteral("Both"), 0, 0, {QStringLiteral("Both=both")});
    ASSERT_TRUE(Sync(sdBoth, siNotes));
    for (int side : {1, 2})
      ChangeNote(side, QStringLiteral("Both"), [&](TNote& n) {
        TNoteTab* t = n.Tabs().AddNew();
        t->SetName(BothTab(side));
        t->SetText(BothTab(side));
      });
  }
  static QString BothTab(int Side) { return Side == 1 ? QStringLiteral("Both one") : QStringLiteral("Both two"); }
};

// A run stopped by a failing write at any point leaves no copy without its pair row (see
// AFailedWriteLeavesNoCopyWithoutItsPair), for each kind on its own: each record is renamed at
// its own side after the failed run, and the rerun must leave each renamed record once on
// both sides.
TEST_P(SyncFaultPairsTest, AFailedWriteLeavesNoCopyWithoutItsPair) {
  TWriteFaultOff off;
  const TPairCase& c = GetParam();
  QStringList expected;
  Prepare();
  if (QLatin1String(c.Kind) == QLatin1String("notes"))
    expected << QStringLiteral("Both|Both,%1+,%2+").arg(BothTab(1), BothTab(2));
  for (int side : {1, 2})
    for (const QString& n : c.Own[side]) {
      Records(side, n, nullptr);
      expected << QString::fromLatin1(c.Renamed).arg(n);
    }
  expected.sort();
  SaveFiles();
  const int64_t writes = RunWithFault(c.Items, 0);
  ASSERT_GT(writes, 2);
  for (int64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE(testing::Message() << c.Kind << ", write " << k << " of " << writes);
    RestoreFiles();
    EXPECT_THROW(RunWithFault(c.Items, k), EDatabaseError);
    Tick();
    for (int side : {1, 2}) Records(side, QString(), &c.Own[side]);
    RunWithFault(c.Items, 0);
    for (int side : {1, 2}) {
      QStringList names = Records(side, QString(), nullptr);
      EXPECT_EQ(names, expected) << "side " << side;
    }
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SyncFaultPairsTest,
                         testing::Values(TPairCase{"tasks", siTasks, {{}, {"Meet", "Lunch"}, {"Call"}}},
                                         TPairCase{"notes", siNotes, {{}, {"Plan", "Idea"}, {"Home"}}, "%1+|%1 a,%1 b"},
                                         TPairCase{"folders", siMail, {{}, {"Projects", "Travel"}, {"Bills"}}},
                                         TPairCase{"messages", siMail, {{}, {"hello", "hi"}, {"news"}}, "%1|Later"},
                                         TPairCase{"dated contacts", siContacts, {{}, {"Ann"}, {"Cid"}}},
                                         TPairCase{"templates", 0, {{}, {"Thanks"}, {"Regrets"}}}),
                         [](const testing::TestParamInfo<TPairCase>& i) {
                           std::string name = i.param.Kind;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });
