/*
 * Fills a database with records of many kinds, changes them later, and turns a database into text
 * lines that tests can compare. Fill and Change work through TBuilder, whose adding methods store
 * a record and then call the caller's Tick to move the clock on. Side picks the names and the
 * order of creation, so that two databases filled as side 1 and side 2 share some records and
 * differ in others. Change edits, deletes and extends records that Fill gave to the other side, so
 * those steps take effect once the two databases have been synchronized. Dump and Differences then
 * show what a database holds and where two dumps part.
 */
#include "EveryKind.h"

#include <QCryptographicHash>
#include <cstdlib>

#include "database/Data.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "mail/folders/MailFolders.h"
#include "mail/messages/MessageList.h"
#include "model/config/Calendars.h"
#include "model/config/Categories.h"
#include "model/config/Users.h"
#include "model/contacts/ContactLists.h"
#include "model/core/Attachments.h"
#include "model/core/Links.h"
#include "model/notes/Notes.h"
#include "model/notes/TreeInfo.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"
#include "sync/Sync.h"

namespace EveryKind {

const int32_t Items = siContacts | siNotes | siTasks | siToDos | siMail | siPassEntries;

namespace {

/// The records one call makes, with the clock moved on after each.
class TBuilder {
 public:
  TBuilder(TDB& DB, const std::function<void()>& Tick) : FDB(DB), FTick(Tick) {}

  // An empty function is allowed and leaves the clock alone.
  void Tick() {
    if (FTick) FTick();
  }

  // An empty name asks for user 1. An unknown name gives 0, which adds nobody when masks are
  // joined with |.
  int64_t UserMask(const QString& Name) {
    TUserList u(&FDB);
    u.Load();
    const TUser* user = Name.isEmpty() ? u.FindUser(1) : u.FindUser(Name);
    return user ? user->Mask() : 0;
  }
  void AddUser(const QString& Name) {
    TUserList u(&FDB);
    u.Load();
    u.AddNew()->SetName(Name);
    u.Store();
    Tick();
  }
  void AddCategory(const QString& Name) {
    TCategoryList l(&FDB);
    l.Load();
    l.AddNew()->SetName(Name);
    l.Store(false);
    Tick();
  }
  int32_t Category(const QString& Name) {
    TCategoryList l(&FDB);
    l.Load();
    return l.FindCategory(Name, false);
  }

  // Access 0 means that the new contact keeps the access AddNew gave it. The id is read before
  // Store and used by callers as the stored one, so it must already be final after AddNew.
  int64_t AddContact(const QString& First, const QString& Last, uint64_t Access = 0) {
    TContactList l(&FDB, false);
    l.LoadAll();
    TContact* c = l.AddNew();
    c->SetFieldByID(cfFirstName, First);
    c->SetFieldByID(cfLastName, Last);
    if (Access) c->SetAccess(Access);
    const int64_t id = c->idItem();
    l.Store(false);
    Tick();
    return id;
  }
  void AddGroup(const QString& Name, const QList<int64_t>& Members) {
    TContactList l(&FDB, true);
    l.LoadAll();
    // The cast holds because the list was made with true, for groups; AddContact above passes
    // false. The members must be stored contacts, given to the group as decimal text.
    auto* g = static_cast<TContactGroup*>(l.AddNew());
    g->SetFieldByID(cfGroupName, Name);
    for (int64_t m : Members) g->AddContact(QString::number(m));
    l.Store(false);
    Tick();
  }

  int64_t AddEntry(const QString& Title, const QString& Password) {
    TPassEntryList l(&FDB);
    l.LoadAll();
    TPassEntry* e = l.AddNew();
    e->SetFieldByID(pfTitle, Title);
    e->SetFieldByID(pfPassword, Password);
    const int64_t id = e->idItem();
    l.Store(false);
    Tick();
    return id;
  }
  // Entry must come from AddEntry on the same database, since the group refers to it by id.
  void AddPassGroup(const QString& Title, int64_t Entry) {
    TPassGroupList g(&FDB);
    g.LoadAll();
    TPassGroup* group = g.AddNew();
    group->SetTitle(Title);
    group->AddPassEntry(QString::number(Entry));
    g.Store(false);
    Tick();
  }

  int32_t AddTree(const QString& Name) {
    TNoteTreeInfoList l(&FDB);
    l.Load();
    TTreeInfo* t = l.AddNew();
    t->SetName(Name);
    const int32_t id = t->idTree();
    l.Store(false);
    Tick();
    return id;
  }
  /// A note with a plain tab and, when LinkTo is given, a tab whose text links to that note.
  int64_t AddNote(const QString& Title, int32_t Tree, int64_t LinkTo = 0) {
    // The list is not loaded, so it holds just the new note when it is stored.
    TNoteList l(&FDB, false);
    TNote* n = l.AddNew();
    n->SetTitle(Title);
    if (Tree) n->SetidTree(Tree);
    TNoteTab* plain = n->Tabs().AddNew();
    plain->SetName(QStringLiteral("Main"));
    plain->SetText(Title + QStringLiteral(" text"));
    if (LinkTo) {
      TNoteTab* linked = n->Tabs().AddNew();
      linked->SetName(QStringLiteral("Links"));
      // The link is built with this database's own name, so the same note text differs from one
      // database to the other.
      const QByteArray link = GetItemLink(FDB.DatabaseName(), itNote, 0, LinkTo).toUtf8();
      linked->FormatedText() =
          "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"" + link + "\"}}{\\fldrslt the other note}}}";
      // The plain text is given next to the formatted one, as the formatted text is written here
      // by hand.
      linked->SetText(QStringLiteral("see the other note"));
    }
    const int64_t id = n->idItem();
    l.Store(false);
    Tick();
    return id;
  }

  int32_t AddCalendar(const QString& Name) {
    TCalendarList l(&FDB);
    l.LoadAll();
    TCalendar* c = l.AddNew();
    c->SetName(Name);
    l.Store(false);
    Tick();
    // The calendar belongs to the list, so its id has to be read while l is still in scope.
    return c->idCalendar();
  }
  /// A daily meeting of Count occurrences with its organizer and attendees.
  void AddMeeting(const QString& Title, TDateTime Start, int Count, int32_t Calendar, int32_t Category,
                  const QStringList& Attendees) {
    TTaskList l(&FDB);
    TTask* m = l.AddNew();
    m->SetTitle(Title);
    m->SetStartTime(Start);
    // Dates count in days, so 1.0 / 24 is one hour: a start of 09:00 (.375) gives an end of 10:00
    // (.41667).
    m->SetEndTime(Start + 1.0 / 24);
    if (Calendar) m->SetidCalendar(Calendar);
    if (Category) m->Category().SetidCategory(Category);
    m->SetOrganizerName(QStringLiteral("Ann Lee"));
    m->SetOrganizerEMail(QStringLiteral("ann@example.com"));
    for (const QString& a : Attendees) {
      TParticipant* p = m->Participants().AddNew();
      p->SetName(a);
      p->SetEmail(a.toLower() + QStringLiteral("@example.com"));
    }
    // The order matters to the result: the meeting goes in with its participants, then the repeat
    // data with the number of occurrences, then the meeting once more with that repeat data set.
    m->Store(false);
    m->RepeatInfo().SetOccurCount(Count);
    m->RepeatInfo().Store(false);
    m->Store(false);
    Tick();
  }
  void AddTask(const QString& Title, TDateTime Start) {
    TTaskList l(&FDB);
    l.LoadAll();
    TTask* t = l.AddNew();
    t->SetTitle(Title);
    t->SetStartTime(Start);
    t->SetEndTime(Start + 1.0 / 24);
    l.Store(false, false);
    Tick();
  }

  int32_t AddList(const QString& Name) {
    TToDoListInfoList l(&FDB);
    l.LoadAll();
    TTreeInfo* t = l.AddNew();
    t->SetName(Name);
    l.Store(false);
    Tick();
    return t->idTree();
  }
  int64_t AddToDo(const QString& Title, int32_t List, int64_t Parent = 0) {
    TToDoList l(&FDB);
    l.LoadAll();
    TToDo* t = l.AddNew();
    t->SetTitle(Title);
    // A fixed due date, the same on both sides, so that it adds no difference of its own.
    t->SetDueDate(EncodeDateTime(2025, 4, 3));
    // A List or Parent of 0 leaves the field as AddNew set it. A parent has to be stored first,
    // because its id is needed here.
    if (List) t->SetidList(List);
    if (Parent) t->SetidParent(Parent);
    const int64_t id = t->idItem();
    l.Store(false, false);
    Tick();
    return id;
  }

  void Attach(int64_t Parent, const QString& Name, const QByteArray& Data) {
    // The list is opened for the item Parent, and that ties the new attachment to it; the
    // attachment is given no owner separately.
    TAttachmentList a(&FDB, Parent);
    TAttachment* x = a.AddNew();
    x->SetFileName(Name);
    x->LoadDataFromStream(Data);
    a.Store(false, false);
    Tick();
  }

  /// A mail account with its default folders, an identity and an outgoing server.
  int32_t AddAccount(const QString& Name, const QString& Email) {
    // The function it calls is also open to tests and does not move the clock, so that happens
    // here.
    const int32_t id = EveryKind::AddMailAccount(FDB, Name, Email);
    Tick();
    return id;
  }
  int64_t Inbox(int32_t Account) {
    // Read from the stored row, so the account must have been stored with its default folders
    // before.
    return FDB.ReadFieldAsInt64(QStringLiteral("select InboxFolder from MailAccounts where idAccount=%1").arg(Account));
  }
  int64_t AddFolder(int32_t Account, const QString& Name) {
    TMailAccountList accounts(&FDB);
    accounts.LoadAll();
    accounts.LoadFolders();
    for (int i = 0; i < accounts.Count(); ++i) {
      // A folder is added through its account, which is why the accounts are loaded with their
      // folders first. An id that matches no account ends in a return of 0, with nothing stored
      // and no tick.
      if (accounts[i]->idAccount() != Account) continue;
      TMailFolder* f = accounts[i]->Folders().AddNew();
      f->SetName(Name);
      accounts.StoreFolders();
      Tick();
      return f->idItem();
    }
    return 0;
  }
  /// A message in a folder; with an attachment name, a multipart message carrying that file.
  int64_t AddMessage(int64_t Folder, const QString& Subject, const QString& Attachment = QString(), int64_t Parent = 0) {
    TMessageList l(&FDB);
    TMessage* m = l.AddNew();
    m->SetidFolder(static_cast<int32_t>(Folder));
    // Taken from the folder's row, so the message cannot name another account than its folder
    // does. The folder must be stored already.
    m->SetidAccount(FDB.ReadFieldAsInteger(QStringLiteral("select idAccount from MailFolders where idFolder=%1").arg(Folder)));
    // The subject also forms the Message-ID, so it should be one word and differ between messages
    // that are meant to be distinct. The Date header is fixed and does not follow the test's
    // clock.
    QString head = QStringLiteral("From: Ann <ann@a.example>\r\nSubject: %1\r\nMessage-ID: <%1@a.example>\r\n"
                                  "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n")
                       .arg(Subject);
    QString source;
    if (Attachment.isEmpty()) {
      source = head + QStringLiteral("Content-Type: text/plain\r\n\r\nbody of %1\r\n").arg(Subject);
    } else {
      // The arg call applies to this literal alone, not to head, whose subject is already filled
      // in. The attachment is 300 equal bytes, 400 characters in base64, and has the same content
      // whatever its name.
      source = head + QStringLiteral(
                          "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
                          "body of %1\r\n--b1\r\nContent-Type: application/octet-stream; name=\"%2\"\r\n"
                          "Content-Disposition: attachment; filename=\"%2\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                          "%3\r\n--b1--\r\n")
                          .arg(Subject, Attachment, QString::fromLatin1(QByteArray(300, 'm').toBase64()));
    }
    m->SetSourceText(source.toUtf8());
    m->SetidParent(Parent);
    m->Store(false, true, true);
    Tick();
    return m->idItem();
  }
  void AddRule(const QString& Name, int64_t Folder) {
    // On an empty table the first rule gets 0 + 1 + 500 = 501 and the second 501 + 1 + 500 = 1002.
    // Two databases filled separately therefore give the same id to different rules. The gap also
    // leaves room for the condition's id, which is the rule's plus 1.
    const int64_t id = FDB.ReadFieldAsInt64(QStringLiteral("select coalesce(max(idRule),0)+1 from MailRules")) + 500;
    // Name goes between quotes in the SQL, so it must not contain an apostrophe. LastChanged is a
    // constant, unlike the records that are stored through the list classes.
    FDB.ExecWriteSQL(1, QStringLiteral("insert into MailRuleView (idRule,LastChanged,Name,Enabled,ApplyAll,RuleIndex) "
                                       "values(%1,'2025-03-01 10:30','%2',1,0,0)")
                            .arg(id)
                            .arg(Name),
                     false);
    FDB.ExecWriteSQL(1, QStringLiteral("insert into MailRuleConditionView (idRule,idCondition,Field,NCheck,Text) "
                                       "values(%1,%2,2,1,'boss')")
                            .arg(id)
                            .arg(id + 1),
                     false);
    // The action points to idFolder by number, so the folder must exist before the rule is made.
    FDB.ExecWriteSQL(1, QStringLiteral("insert into MailRuleActionView (idRule,NAction,idFolder,Text) values(%1,1,%2,'')")
                            .arg(id)
                            .arg(Folder),
                     false);
    Tick();
  }

 private:
  TDB& FDB;
  // A reference, not a copy: the function given to the constructor must outlive the builder. Fill
  // and Change meet this by passing on their own parameter.
  const std::function<void()>& FTick;
};

// A time in April 2025, so At(3, 11) is 3 April at 11:00.
TDateTime At(int Day, int Hour) { return EncodeDateTime(2025, 4, Day, Hour, 0); }

}  // namespace

// The order of the calls follows what refers to what: users before the masks made from them,
// contacts before their group, a note before the link to it, a to-do before its child and
// attachment, and an account and folder before messages and the rule.
void Fill(TDB& DB, int Side, const std::function<void()>& Tick) {
  TBuilder b(DB, Tick);
  const bool one = Side == 1;

  // Users made in another order on each side: the same generated ids name other users.
  for (const QString& name : one ? QStringList{"ALICE", "CAROL"} : QStringList{"CAROL", "BOB"}) b.AddUser(name);
  // "Red" exists on both sides but is made first on one and second on the other, so its id may
  // differ. The meeting below therefore looks it up by name.
  for (const QString& name : one ? QStringList{"Red", "Blue"} : QStringList{"Green", "Red"}) b.AddCategory(name);

  // Contacts: one equal on both sides, one of each side's own, one that only the administrator
  // and CAROL may see, and a group.
  const int64_t ann = b.AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
  // Bob exists at first on side 1 and Dan on side 2. Change relies on these names when it deletes
  // the other side's contact.
  const int64_t own = one ? b.AddContact(QStringLiteral("Bob"), QStringLiteral("Ray"))
                          : b.AddContact(QStringLiteral("Dan"), QStringLiteral("Fox"));
  // CAROL is added second on side 1 and first on side 2, so her mask is asked for by name and not
  // written as a number.
  b.AddContact(one ? QStringLiteral("Sue") : QStringLiteral("Tom"), QStringLiteral("Hidden"),
               static_cast<uint64_t>(b.UserMask(QString()) | b.UserMask(QStringLiteral("CAROL"))));
  b.AddGroup(one ? QStringLiteral("Friends") : QStringLiteral("Club"), {ann, own});

  const int64_t entry = b.AddEntry(one ? QStringLiteral("mail") : QStringLiteral("bank"),
                                   one ? QStringLiteral("pw1") : QStringLiteral("pw2"));
  b.AddPassGroup(one ? QStringLiteral("Web") : QStringLiteral("Money"), entry);

  // Notes with tabs, one linking to another note of its database.
  const int32_t tree = b.AddTree(one ? QStringLiteral("Work") : QStringLiteral("Home"));
  const int64_t target = b.AddNote(one ? QStringLiteral("Plan") : QStringLiteral("Garden"), tree);
  // Passing target gives this note a second tab that links to the first note, so a transfer has an
  // id inside a text to deal with as well as those in columns.
  b.AddNote(one ? QStringLiteral("Index") : QStringLiteral("Seeds"), tree, target);

  // A recurring meeting and a single task.
  const int32_t calendar = b.AddCalendar(one ? QStringLiteral("Office") : QStringLiteral("Family"));
  // Side 1 starts on 1 April and side 2 on 2 April, both at 09:00, with 3 occurrences each.
  b.AddMeeting(one ? QStringLiteral("Standup") : QStringLiteral("Dinner"), At(one ? 1 : 2, 9), 3, calendar,
               b.Category(QStringLiteral("Red")), {QStringLiteral("Bob"), QStringLiteral("Cid")});
  // Both sides have a task at the same hour, with different titles.
  b.AddTask(one ? QStringLiteral("Call") : QStringLiteral("Dentist"), At(3, 11));

  // To-dos in a list, one under another, with attachments.
  const int32_t list = b.AddList(one ? QStringLiteral("Shop") : QStringLiteral("House"));
  const int64_t todo = b.AddToDo(one ? QStringLiteral("Milk") : QStringLiteral("Paint"), list);
  b.AddToDo(one ? QStringLiteral("Cheese") : QStringLiteral("Brush"), list, todo);
  b.Attach(todo, one ? QStringLiteral("list.txt") : QStringLiteral("colours.txt"), QByteArray(200, one ? 'l' : 'c'));

  // Mail: an account with its identity, a folder of its own, messages (one with an attachment,
  // one a reply) and a rule.
  const int32_t account = b.AddAccount(one ? QStringLiteral("Work") : QStringLiteral("Home"),
                                       one ? QStringLiteral("ann@work.example") : QStringLiteral("ann@home.example"));
  const int64_t folder = b.AddFolder(account, one ? QStringLiteral("Projects") : QStringLiteral("Bills"));
  const int64_t hello = b.AddMessage(folder, one ? QStringLiteral("hello") : QStringLiteral("invoice"),
                                     one ? QStringLiteral("notes.bin") : QStringLiteral("bill.bin"));
  // The reply lies in the inbox while its parent lies in the account's own folder, so the parent
  // link crosses folders.
  b.AddMessage(b.Inbox(account), one ? QStringLiteral("reply") : QStringLiteral("paid"), QString(), hello);
  b.AddRule(one ? QStringLiteral("Sort") : QStringLiteral("File"), folder);
}

void Change(TDB& DB, int Side, const std::function<void()>& Tick) {
  TBuilder b(DB, Tick);
  const bool one = Side == 1;
  {
    // Both sides write the same field of Ann with different values, "Acme" and "Bolt", which makes
    // a conflict for the next synchronization. The loop changes each contact with that first name,
    // should there be more than one.
    TContactList l(&DB, false);
    l.LoadAll();
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->GetFieldByID(cfFirstName) == QStringLiteral("Ann"))
        l[i]->SetFieldByID(cfCompany, one ? QStringLiteral("Acme") : QStringLiteral("Bolt"));
    l.Store(false);
    b.Tick();
  }
  {
    TContactList l(&DB, false);
    l.LoadAll();
    // Runs backwards because a deletion shortens the list; the indexes still to be visited stay
    // valid. Side 1 looks for Dan, whom Fill made on side 2, so before a synchronization nothing
    // matches and nothing is deleted.
    for (int i = l.Count() - 1; i >= 0; --i)
      if (l[i]->GetFieldByID(cfFirstName) == (one ? QStringLiteral("Dan") : QStringLiteral("Bob")))
        l.DeleteItems(QString::number(l[i]->idItem()), true, false);
    b.Tick();
  }
  b.AddContact(one ? QStringLiteral("Eve") : QStringLiteral("Fay"), QStringLiteral("New"));
  b.AddUser(one ? QStringLiteral("DAVE") : QStringLiteral("ERIN"));
  b.AddCategory(one ? QStringLiteral("Pink") : QStringLiteral("Grey"));
  b.AddEntry(one ? QStringLiteral("shop") : QStringLiteral("loan"), QStringLiteral("pw3"));
  // Tree 0 leaves the note without a tree set, unlike the notes that Fill makes.
  b.AddNote(one ? QStringLiteral("Later") : QStringLiteral("Soon"), 0);
  b.AddTask(one ? QStringLiteral("Gym") : QStringLiteral("Swim"), At(9, 7));
  b.AddToDo(one ? QStringLiteral("Eggs") : QStringLiteral("Nails"), 0);
  // The account is the one Fill made on the other side: side 1 looks for "Home", side 2 for
  // "Work". When the result is 0 the message is left out, so Change also runs on a database that
  // has not received the account.
  const int32_t account = DB.ReadFieldAsInteger(
      QStringLiteral("select idAccount from MailAccounts where Name='%1'").arg(one ? QStringLiteral("Home") : QStringLiteral("Work")));
  if (account) b.AddMessage(b.Inbox(account), one ? QStringLiteral("more") : QStringLiteral("again"));
}

int32_t AddMailAccount(TDB& DB, const QString& Name, const QString& Email) {
  TMailAccountList accounts(&DB);
  accounts.LoadAll();
  TMailAccount* a = accounts.AddNew();
  a->SetName(Name);
  a->SetInServer(QStringLiteral("pop.") + Name + QStringLiteral(".example"));
  a->CreateDefaultFolders();
  // An empty Email gives an account with folders but without an identity or an outgoing server.
  if (!Email.isEmpty()) {
    TMailIdentityList ids(&DB, a->idAccount());
    TMailIdentity* i = ids.AddNew();
    i->SetUserName(Name + QStringLiteral(" user"));
    i->SetEmail(Email);
    // The identity, and the server below, are stored before the account takes over their ids, so
    // the account's row does not refer to rows that are still to come.
    ids.Store(false);
    a->SetidIdentity(i->idIdentity());
    TMailSMTPServerList servers(&DB);
    TMailSMTPServer* s = servers.AddNew();
    s->SetServer(QStringLiteral("smtp.") + Name + QStringLiteral(".example"));
    s->SetLogin(Email);
    servers.Store(false);
    a->SetidOutServer(s->idServer());
  }
  // The accounts go in before the folders that belong to them.
  accounts.Store();
  accounts.StoreFolders();
  return a->idAccount();
}

// With Ids false the lines leave out what differs between two databases with equal content, so
// their dumps can be compared. With Ids true the values appear as stored, which suits comparing a
// database with itself at another time.
QStringList Dump(TDB& DB, bool Ids) {
  QStringList tables;
  {
    // The tables come from the catalogue, so a new one is included without a change here. Views
    // are left out because they would repeat rows of the tables.
    TSQLRef q = DB.ExecReadSQL(QStringLiteral(
        "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0 and RDB$VIEW_BLR is null "
        "and RDB$RELATION_NAME<>'CONNECTIONS'"));
    while (!q->Eof()) {
      tables << q->Field(0).AsString();
      q->Next();
    }
    q->Close();
  }
  // Goes by the name alone: whatever starts with ID is dropped, along with the change and creation
  // times and the hash.
  const auto idColumn = [](const QString& name) {
    return name.startsWith(QLatin1String("ID")) || name == QLatin1String("LASTCHANGED") ||
           name == QLatin1String("CREATED") || name == QLatin1String("HASH");
  };
  QStringList out;
  for (const QString& table : tables) {
    // Quoted because the name is taken exactly as the catalogue stores it.
    TSQLRef q = DB.ExecReadSQL(QStringLiteral("select * from \"%1\"").arg(table));
    while (!q->Eof()) {
      QStringList cols{table};
      for (int i = 0; i < q->FieldCount(); ++i) {
        TFbField& f = q->Field(i);
        if (!Ids && idColumn(f.Name().toUpper())) continue;
        if (f.IsNull()) {
          // A marker of its own, so that null and an empty text give different lines.
          cols << QStringLiteral("<null>");
        } else if (f.SQLType() == SQLTypeBlob) {  // its size and a digest keep the line short
          const QByteArray data = f.AsByteArray();
          cols << QStringLiteral("blob %1 %2")
                      .arg(data.size())
                      .arg(QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().left(12)));
        } else if (!Ids && (f.SQLType() == SQLTypeInteger || f.SQLType() == SQLTypeBigint) &&
                   std::abs(f.AsInt64()) >= (int64_t(1) << 24)) {
          // Ids also stand in columns whose names do not start with ID, such as InboxFolder, and
          // are recognised there by size. The limit is 2^24: 16777215 is printed as it is, while
          // 16777216 and -16777216 become <id>. A large number that is not an id is hidden in the
          // same way.
          cols << QStringLiteral("<id>");
        } else {
          cols << f.AsString();
        }
      }
      out << cols.join(u'|');
      q->Next();
    }
    q->Close();
  }
  // The queries have no order by, so the rows come in an order that Firebird does not promise;
  // sorting makes two dumps comparable.
  out.sort();
  return out;
}

std::string Differences(const QStringList& Got, const QStringList& Wanted) {
  QStringList a = Got, b = Wanted;
  a.sort();
  b.sort();
  std::string out;
  int shown = 0;
  // Walks both sorted lists side by side, and equal lines cancel one for one, so repeated lines
  // count. Got {a, a, b} against Wanted {a, b, c} pairs the first a, reports the second as extra,
  // pairs b and reports c as missing. It stops after 30 reported lines, each cut to 300
  // characters.
  for (qsizetype i = 0, j = 0; (i < a.size() || j < b.size()) && shown < 30;) {
    if (j >= b.size() || (i < a.size() && a[i] < b[j])) {
      out += "\n  extra:   " + a[i++].left(300).toStdString();
      ++shown;
    } else if (i >= a.size() || b[j] < a[i]) {
      out += "\n  missing: " + b[j++].left(300).toStdString();
      ++shown;
    } else {
      ++i, ++j;
    }
  }
  // Identical lists end here too, so the text is meaningful when the caller already knows that the
  // lists differ.
  return out.empty() ? std::string("\n  the same lines in another order") : out;
}

}  // namespace EveryKind
