#pragma once
// Two real databases (copies of the template) opened as TDatabase, helpers that change records
// on either side, a run as the program makes it (progress shown, both databases closed after
// the run), and snapshots of both sides to compare.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

#include "database/Database.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/StatusFrm.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "mail/ModelHooks.h"
#include "model/config/Calendars.h"
#include "model/contacts/ContactLists.h"
#include "model/core/Attachments.h"
#include "model/notes/Notes.h"
#include "model/notes/TreeInfo.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"
#include "platform/ui/ScriptedFrontend.h"
#include "support/TestSupport.h"
#include "sync/EveryKind.h"
#include "sync/Sync.h"

inline void PrintTo(const QString& S, std::ostream* OS) { *OS << '"' << S.toStdString() << '"'; }

/// A contact as SyncTest::Contacts lists it, readable by everyone (every bit of the mask).
inline QString Row(const char* First, const char* Last, const char* Company = "", const char* Notes = "") {
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(QString::fromUtf8(First), QString::fromUtf8(Last), QString::fromUtf8(Company), QString::fromUtf8(Notes),
           QString::number(~uint64_t(0)));
}

class SyncTest : public TTempDirTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitLangFrom(ProgramFolder(), 0x0409)); }

  void SetUp() override {
    InitItemModel();  // as the program does at start-up: contacts write their date tasks
    FNow = EncodeDateTime(2025, 3, 1, 10, 0);
    SetNowSource([this] { return FNow; });
    IncludePrivate = true;
    ::DataPassword.clear();
    // A test may start again from scratch (tables of cases): fresh files each time.
    for (auto& db : FDB) db.reset();
    for (auto& p : FPassword) p.clear();
    for (auto& u : FUser) u.clear();
    for (auto& p : FLoginPassword) p.clear();
    ++FRound;
    FFirst = 1;
    FFile[1] = CopyTemplateDatabase(TempPath(QStringLiteral("first%1.qiro").arg(FRound)));
    FFile[2] = CopyTemplateDatabase(TempPath(QStringLiteral("second%1.qiro").arg(FRound)));
    // Copies of one template share its database id; two distinct databases do not (and, as
    // every database the program makes, have an id above 0).
    for (int side : {1, 2}) {
      auto raw = OpenTestDB(FFile[side]);
      raw->ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), side == 1 ? 313131 : 424242, false);
      raw->Close();
    }
    Reopen();
  }
  void TearDown() override {
    for (auto& db : FDB) db.reset();
    SetNowSource(nullptr);
    IncludePrivate = true;
  }

  /// The clock moves on by a minute, so that every change is later than the last run.
  void Tick() { FNow = FNow + 1.0 / 1440; }

  TDatabase& DB(int Side) { return *FDB[Side]; }
  void Reopen() {
    for (int side : {1, 2}) {
      FDB[side].reset();
      FDB[side] = std::make_unique<TDatabase>();
      const bool local = FUser[side].isEmpty();
      ASSERT_TRUE(FDB[side]->Open(FFile[side], local ? QStringLiteral("SYSDBA") : FUser[side],
                                  local ? LocalAdminPassword : FLoginPassword[side], FPassword[side]));
    }
  }
  /// Puts a side on the test server (QIRO_TEST_SERVER): a fresh copy of the template there,
  /// with the side's database id, opened through the server as its administrator.
  void UseServer(int Side) {
    const TTestServer s = TestServer();
    for (auto& db : FDB) db.reset();
    const QString conn = TestServerDatabase(QStringLiteral("sync%1_%2.qiro").arg(Side).arg(FRound));
    CopyTemplateDatabase(ExtractDBFileName(conn));
    auto raw = OpenTestDB(conn, s.User, s.Password);
    raw->ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), Side == 1 ? 313131 : 424242, false);
    raw->Close();
    FFile[Side] = conn;
    FUser[Side] = s.User;
    FLoginPassword[Side] = s.Password;
    Reopen();
  }
  /// Puts a side on a database of the test server made as real ones are (MakeOwnedServerDatabase:
  /// another login's, with users whose grants that owner and a second login made), opened
  /// through the server by its administrator, the owner. Returns the fixture.
  TOwnedServerDatabase UseOwnedServer(int Side, const QStringList& OwnerGranted, const QStringList& GrantorGranted) {
    for (auto& db : FDB) db.reset();
    TOwnedServerDatabase d = MakeOwnedServerDatabase(QStringLiteral("owned%1_%2.qiro").arg(Side).arg(FRound),
                                                     OwnerGranted, GrantorGranted);
    auto raw = OpenTestDB(d.Connection, d.Owner, d.Password);
    raw->ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), Side == 1 ? 313131 : 424242, false);
    raw->Close();
    FFile[Side] = d.Connection;
    FUser[Side] = d.Owner;
    FLoginPassword[Side] = d.Password;
    Reopen();
    return d;
  }
  /// Gives a side a data password (the database is re-encrypted).
  void Protect(int Side, const QString& Password) {
    ASSERT_TRUE(DB(Side).ChangePassword(Password, craRijndael_128));
    FPassword[Side] = Password;
    Reopen();
  }

  /// A run as the main window makes it: progress shown, both databases closed afterwards (the
  /// open write transactions of a cancelled kind are rolled back), then opened again.
  bool Sync(uint8_t Direction, int32_t Items = siContacts | siPassEntries, bool AllowDelete = true) {
    Tick();
    ShowStatus(QString(), 0, true);
    bool done = false;
    try {
      done = Synchronization(DB(FFirst), DB(3 - FFirst), Direction, Items, AllowDelete);
    } catch (...) {
      HideStatus();
      Reopen();
      throw;
    }
    HideStatus();
    Reopen();
    Tick();
    return done;
  }

  // --- contacts ----------------------------------------------------------------------------------

  /// Runs F on a contact list of a side and stores it.
  void WithContacts(int Side, const std::function<void(TContactList&)>& F, bool Group = false) {
    TContactList l(&DB(Side), Group);
    l.LoadAll();
    F(l);
    l.Store(false);
  }
  int64_t AddContact(int Side, const QString& First, const QString& Last, const QString& Company = QString()) {
    int64_t id = 0;
    WithContacts(Side, [&](TContactList& l) {
      TContact* c = l.AddNew();
      c->SetFieldByID(cfFirstName, First);
      c->SetFieldByID(cfLastName, Last);
      if (!Company.isEmpty()) c->SetFieldByID(cfCompany, Company);
      id = c->idItem();
    });
    Tick();
    return id;
  }
  /// Finds the contact by first name and applies F.
  void ChangeContact(int Side, const QString& First, const std::function<void(TContact&)>& F) {
    WithContacts(Side, [&](TContactList& l) {
      for (int i = 0; i < l.Count(); ++i)
        if (l[i]->GetFieldByID(cfFirstName) == First) F(*l[i]);
    });
    Tick();
  }
  void TrashContact(int Side, const QString& First) {
    TContactList l(&DB(Side), false);
    l.LoadAll();
    for (int i = l.Count() - 1; i >= 0; --i)
      if (l[i]->GetFieldByID(cfFirstName) == First) l.DeleteItems(QString::number(l[i]->idItem()), true, false);
    Tick();
  }
  /// Every live contact as "first|last|company|notes|mask", sorted.
  QStringList Contacts(int Side) {
    TContactList l(&DB(Side), false);
    l.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i) {
      TContact* c = l[i];
      out << QStringLiteral("%1|%2|%3|%4|%5")
                 .arg(c->GetFieldByID(cfFirstName), c->GetFieldByID(cfLastName), c->GetFieldByID(cfCompany),
                      c->NotesHTML())
                 .arg(c->Access());
    }
    out.sort();
    return out;
  }
  int Trashed(int Side) {
    TContactList l(&DB(Side), false, false, true);
    l.LoadAll();
    return l.Count();
  }
  int PairRows(int Side) { return DB(Side).ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfoView")); }

  // --- password entries --------------------------------------------------------------------------

  int64_t AddEntry(int Side, const QString& Title, const QString& User, const QString& Password) {
    TPassEntryList l(&DB(Side));
    l.LoadAll();
    TPassEntry* e = l.AddNew();
    e->SetFieldByID(pfTitle, Title);
    e->SetFieldByID(802, User);
    e->SetFieldByID(pfPassword, Password);
    const int64_t id = e->idItem();
    l.Store(false);
    Tick();
    return id;
  }
  QStringList Entries(int Side) {
    TPassEntryList l(&DB(Side));
    l.LoadAll();
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
      out << l[i]->GetFieldByID(pfTitle) + u'|' + l[i]->GetFieldByID(802) + u'|' + l[i]->GetFieldByID(pfPassword);
    out.sort();
    return out;
  }

  /// Every row of a query as "column|column|...", sorted.
  QStringList Rows(int Side, const QString& SQL) {
    TSQLRef q = DB(Side).ExecReadSQL(SQL);
    QStringList out;
    while (!q->Eof()) {
      QStringList cols;
      for (int i = 0; i < q->FieldCount(); ++i) cols << q->Field(i).AsString();
      out << cols.join(u'|');
      q->Next();
    }
    q->Close();
    out.sort();
    return out;
  }

  // --- records of the other families, shared by their scenario and fault tests ------------

  /// An attachment of Parent with that name and data; CID, when given, ties it to a note tab.
  void Attach(int Side, int64_t Parent, const QString& Name, const QByteArray& Data, const QString& CID = QString()) {
    TAttachmentList a(&DB(Side), Parent);
    TAttachment* x = a.AddNew();
    x->SetFileName(Name);
    if (!CID.isEmpty()) x->CID = CID;
    x->LoadDataFromStream(Data);
    a.Store(false, false);
    Tick();
  }
  int32_t AddCalendar(int Side, const QString& Name, bool Private = false) {
    TCalendarList l(&DB(Side));
    l.LoadAll();
    TCalendar* c = l.AddNew();
    c->SetName(Name);
    l.Store(false);
    if (Private)
      DB(Side).ExecWriteSQL(1, QStringLiteral("update CalendarEditView set ReadAccess=0,WriteAccess=0 where idCalendar=:P0"),
                            c->idCalendar(), false);

    Tick();
    return c->idCalendar();
  }
  /// Runs F on the live tasks of a side and stores them.
  void WithTasks(int Side, const std::function<void(TTaskList&)>& F) {
    TTaskList l(&DB(Side));
    l.LoadAll();
    F(l);
    l.Store(false, false);
    Tick();
  }
  int64_t AddTask(int Side, const QString& Title, TDateTime Start, int32_t Calendar = 0) {
    int64_t id = 0;
    WithTasks(Side, [&](TTaskList& l) {
      TTask* t = l.AddNew();
      t->SetTitle(Title);
      t->SetStartTime(Start);
      t->SetEndTime(Start + 1.0 / 24);
      if (Calendar) t->SetidCalendar(Calendar);
      id = t->idItem();
    });
    return id;
  }
  /// A daily series of Count occurrences: the master and its generated children.
  int64_t AddSeries(int Side, const QString& Title, TDateTime Start, int Count) {
    TTaskList l(&DB(Side));
    TTask* m = l.AddNew();
    m->SetTitle(Title);
    m->SetStartTime(Start);
    m->SetEndTime(Start + 1.0 / 24);
    m->Store(false);
    m->RepeatInfo().SetOccurCount(Count);
    m->RepeatInfo().Store(false);
    m->Store(false);
    Tick();
    return m->idItem();
  }
  /// Runs F on the live to-dos of a side and stores them.
  void WithToDos(int Side, const std::function<void(TToDoList&)>& F) {
    TToDoList l(&DB(Side));
    l.LoadAll();
    F(l);
    l.Store(false, false);
    Tick();
  }
  int32_t AddList(int Side, const QString& Name) {
    TToDoListInfoList l(&DB(Side));
    l.LoadAll();
    TTreeInfo* t = l.AddNew();
    t->SetName(Name);
    l.Store(false);
    Tick();
    return t->idTree();
  }
  int32_t AddTree(int Side, const QString& Name) {
    TNoteTreeInfoList l(&DB(Side));
    l.Load();
    TTreeInfo* t = l.AddNew();
    t->SetName(Name);
    const int32_t id = t->idTree();
    l.Store(false);
    Tick();
    return id;
  }
  /// A note with one tab per "name=text" entry; Tree 0 is the default tree.
  int64_t AddNote(int Side, const QString& Title, int32_t Tree = 0, int64_t Parent = 0,
                  const QStringList& Tabs = {QStringLiteral("Main=text")}) {
    TNoteList l(&DB(Side), false);
    TNote* n = l.AddNew();
    n->SetTitle(Title);
    if (Tree) n->SetidTree(Tree);
    if (Parent) n->SetidParent(Parent);
    for (const QString& t : Tabs) {
      TNoteTab* tab = n->Tabs().AddNew();
      tab->SetName(t.section(u'=', 0, 0));
      tab->SetText(t.section(u'=', 1));
    }
    const int64_t id = n->idItem();
    l.Store(false);
    Tick();
    return id;
  }
  /// Applies F to the note of that title (tabs loaded) and stores it.
  void ChangeNote(int Side, const QString& Title, const std::function<void(TNote&)>& F) {
    TNoteList l(&DB(Side), false);
    l.LoadAll();
    l.LoadTabs(true, 0);
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Title() == Title) F(*l[i]);
    l.Store(false);
    Tick();
  }
  /// A mail account with its own default folders; with an e-mail also an identity and an
  /// outgoing server.
  int32_t AddAccount(int Side, const QString& Name, const QString& Email = QString()) {
    const int32_t id = EveryKind::AddMailAccount(DB(Side), Name, Email);
    Tick();
    return id;
  }

  /// Both sides, everything the tests look at.
  struct TSnapshot {
    QStringList Contacts[3], Entries[3];
    int Pairs[3] = {};
    bool operator==(const TSnapshot& o) const {
      for (int s : {1, 2})
        if (Contacts[s] != o.Contacts[s] || Entries[s] != o.Entries[s] || Pairs[s] != o.Pairs[s]) return false;
      return true;
    }
  };
  TSnapshot Snapshot() {
    TSnapshot s;
    for (int side : {1, 2}) {
      s.Contacts[side] = Contacts(side);
      s.Entries[side] = Entries(side);
      s.Pairs[side] = PairRows(side);
    }
    return s;
  }

  TDateTime FNow;
  /// The side given first to the runs of Sync (2: the databases in the other order).
  int FFirst = 1;
  int FRound = 0;
  QString FFile[3];
  QString FPassword[3];
  /// The login of a side on the server; empty for a local file.
  QString FUser[3], FLoginPassword[3];
  std::unique_ptr<TDatabase> FDB[3];
  TScriptedFrontend UI;
  TFrontendScope Scope{UI};
};
