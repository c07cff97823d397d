// New records of the kinds with random ids (kind-less ids of at least 100, and the short ids of
// 24 random bits) never take an id that a stored record or another new record already holds:
// the random generator is rewound so that the second record draws the first one's id.
#include <QSet>
#include <functional>
#include <vector>

#include "database/Data.h"
#include "mail_messages/MailTest.h"
#include "foundation/Random.h"
#include "mail/config/MailAccounts.h"
#include "mail/config/MailIdentities.h"
#include "mail/folders/MailFolders.h"
#include "mail/rules/MailRules.h"
#include "model/config/Calendars.h"
#include "model/config/Categories.h"
#include "model/config/Templates.h"
#include "model/config/ThreadParams.h"
#include "model/core/LinkLists.h"
#include "model/notes/NoteIcons.h"
#include "model/notes/NoteTabs.h"
#include "model/notes/Notes.h"
#include "model/notes/TreeInfo.h"
#include "model/tasks/ToDos.h"

namespace {

constexpr int32_t kAccount = 4711;  // the mail fixture's account

/// Called before each new record's draw.
using TBeforeDraw = std::function<void()>;

struct TKindCase {
  const char* Name;
  /// Counts the kind's rows.
  const char* CountSQL;
  /// Makes Count new records in one list of DB (Parent: what Prepare returned), calling
  /// Before ahead of each, stores them and returns their ids.
  std::function<std::vector<int64_t>(TDB& DB, int64_t Parent, int Count, const TBeforeDraw& Before)> Make;
  /// Rows the records need, made before the generator is rewound; returns what Make needs.
  std::function<int64_t(TDB& DB)> Prepare;
};

template <class TList, class F>
std::vector<int64_t> MakeIn(TList& L, int Count, const TBeforeDraw& Before, F&& New) {
  std::vector<int64_t> ids;
  for (int i = 0; i < Count; ++i) {
    Before();
    ids.push_back(New(L, i));
  }
  return ids;
}

QString Numbered(const char* Prefix, int i) { return QStringLiteral("%1 %2").arg(QLatin1String(Prefix)).arg(i); }

std::vector<TKindCase> Kinds() {
  return {
      {"rule", "select count(*) from MailRuleView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TMailRuleList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TMailRuleList& L, int i) {
           TMailRule* r = L.AddNew();
           r->SetName(Numbered("rule", i));
           return int64_t(r->idRule());
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"category", "select count(*) from Categories",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TCategoryList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TCategoryList& L, int i) {
           TCategory* c = L.AddNew();
           c->SetName(Numbered("category", i));
           return int64_t(c->idCategory());
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"template", "select count(*) from TemplateView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TTemplateList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TTemplateList& L, int i) {
           TTemplate* t = L.AddNew();
           t->SetName(Numbered("template", i));
           return int64_t(t->idTemplate());
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"thread param", "select count(*) from ThreadView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TThreadParamList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TThreadParamList& L, int i) {
           TThreadParam* p = L.AddNew();
           p->SetName(Numbered("job", i));
           return int64_t(p->idThreadParam());
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"note icon", "select count(*) from NoteIcons",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TNoteIconList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TNoteIconList& L, int) { return int64_t(L.AddNew()->idNoteIcon()); });
         l.Store(false);
         return ids;
       },
       {}},
      {"identity", "select count(*) from MailIdentityView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TMailIdentityList l(&DB, kAccount);
         auto ids = MakeIn(l, Count, Before, [](TMailIdentityList& L, int i) {
           TMailIdentity* x = L.AddNew();
           x->SetUserName(Numbered("user", i));
           return int64_t(x->idIdentity());
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"SMTP server", "select count(*) from MailSMTPServerView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TMailSMTPServerList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TMailSMTPServerList& L, int i) {
           TMailSMTPServer* s = L.AddNew();
           s->SetServer(Numbered("smtp", i));
           return int64_t(s->idServer());
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"mail account", "select count(*) from MailAccountView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TMailAccountList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TMailAccountList& L, int i) {
           TMailAccount* a = L.AddNew();
           a->SetName(Numbered("account", i));
           return int64_t(a->idAccount());
         });
         l.Store();
         return ids;
       },
       {}},
      {"calendar", "select count(*) from CalendarEditView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TCalendarList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TCalendarList& L, int) { return L.AddNew()->idItem(); });
         l.Store(false);
         return ids;
       },
       {}},
      {"note tree", "select count(*) from NoteTreeEditView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TNoteTreeInfoList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TNoteTreeInfoList& L, int) { return L.AddNew()->idItem(); });
         l.Store(false);
         return ids;
       },
       {}},
      {"to-do list", "select count(*) from ToDoListEditView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TToDoListInfoList l(&DB);
         auto ids = MakeIn(l, Count, Before, [](TToDoListInfoList& L, int) { return L.AddNew()->idItem(); });
         l.Store(false);
         return ids;
       },
       {}},
      {"mail folder", "select count(*) from MailFolderView",
       [](TDB& DB, int64_t, int Count, const TBeforeDraw& Before) {
         TMailAccountList accounts(&DB);
         accounts.Load(kAccount, true);
         TMailFolderList& l = accounts[0]->Folders();
         auto ids = MakeIn(l, Count, Before, [](TMailFolderList& L, int i) {
           TMailFolder* f = L.AddNew();
           f->SetName(Numbered("folder", i));
           return f->idItem();
         });
         l.Store(false);
         return ids;
       },
       {}},
      {"anchor", "select count(*) from AnchorEditView",
       [](TDB& DB, int64_t Tab, int Count, const TBeforeDraw& Before) {
         TAnchorList l(&DB, Tab);
         auto ids = MakeIn(l, Count, Before, [](TAnchorList& L, int i) {
           TAnchor* a = L.AddNew();
           a->SetName(Numbered("anchor", i));
           return int64_t(a->idAnchor());
         });
         DB.StartTransaction(1);
         l.Store(true);
         DB.CommitTransaction(1);
         return ids;
       },
       // A tab of a note of a tree, whose anchors the edit view shows.
       [](TDB& DB) {
         TNoteTreeInfoList trees(&DB);
         TTreeInfo* t = trees.AddNew();
         trees.Store(false);
         TNoteList notes(&DB, false);
         TNote* n = notes.AddNew();
         n->SetidTree(static_cast<int32_t>(t->idItem()));
         n->SetTitle(QStringLiteral("N"));
         TNoteTab* tab = n->Tabs().AddNew();
         notes.Store(false);
         return tab->idItem();
       }},
  };
}

/// The mail fixture's database (with the account the folders go into); its connections may
/// edit categories and note icons.
class NewRecordIDs : public MailDB {};

}  // namespace

QIRO_MAIL_SUITE(NewRecordIDs);

// The second record draws the id of the first: once made on another connection after the first
// was stored (the stored row holds the id), once in the same list before either is stored. Both
// records must end up as rows of their own.
TEST_P(NewRecordIDs, SecondDrawOfTheSameIdTakesAnother) {
  for (const TKindCase& k : Kinds()) {
    for (const bool sameList : {false, true}) {
      SCOPED_TRACE(std::string(k.Name) + (sameList ? ", same list" : ", stored, other connection"));
      TDB* db = Open();
      const int64_t parent = k.Prepare ? k.Prepare(*db) : 0;
      const int64_t before = RawInt(QString::fromLatin1(k.CountSQL));
      const uint64_t state = Random64State();
      const TBeforeDraw rewind = [state] { SetRandom64State(state); };
      std::vector<int64_t> ids;
      if (sameList) {
        ids = k.Make(*db, parent, 2, rewind);
      } else {
        ids = k.Make(*db, parent, 1, rewind);
        const std::vector<int64_t> second = k.Make(*Open(), parent, 1, rewind);
        ids.insert(ids.end(), second.begin(), second.end());
      }
      ASSERT_EQ(ids.size(), 2u);
      EXPECT_NE(ids[0], ids[1]);
      EXPECT_EQ(RawInt(QString::fromLatin1(k.CountSQL)), before + 2);
    }
  }
}
