// What a run costs per copied item, in statements through the database layer (its SQL log):
// a copy writes its item's rows and reads nothing item by item that the run can know in one
// read per database (whether the item is stored, its links to other items, reminders,
// participants, tab anchors, the access of its calendar, the date tasks of a new contact).
#include <QHash>

#include "sync/SyncFixture.h"

namespace {

using TCounts = QHash<QString, int>;

class SyncStatementsTest : public SyncTest {
 protected:
  /// A two-way run of Items with the statements it prepares counted by their text.
  TCounts CountedRun(int32_t Items) {
    TCounts counts;
    DebugMode = true;
    TDB::SetSQLLogWriter([&counts](const QString& Line) {
      if (Line.startsWith(QLatin1String("Prep "))) ++counts[Key(Line.mid(5))];
    });
    const bool done = Sync(sdBoth, Items);
    TDB::SetSQLLogWriter(nullptr);
    DebugMode = false;
    EXPECT_TRUE(done);
    return counts;
  }

  /// A statement by its verb, its first column (selects) and its table: "insert ToDoEditView",
  /// "select FormatedText NoteTabEditView".
  static QString Key(const QString& SQL) {
    const QStringList w = SQL.simplified().split(u' ');
    const QString verb = w.value(0).toLower();
    if (verb == QLatin1String("update")) return verb + u' ' + w.value(1);
    if (verb == QLatin1String("select")) {
      const int from = static_cast<int>(w.indexOf(QStringLiteral("from")));
      return verb + u' ' + w.value(1).section(u',', 0, 0) + u' ' + w.value(from + 1);
    }
    return verb + u' ' + w.value(2);  // insert into, delete from
  }

  /// The statements whose number grows with the items: what N more items cost, per item. The
  /// loads of the lists are left out (a few notes read their tabs note by note).
  static QStringList PerItem(const TCounts& Few, const TCounts& More, int N) {
    QStringList out;
    for (auto it = More.begin(); it != More.end(); ++it) {
      if (it.key().endsWith(QLatin1String("FullView"))) continue;
      const int extra = it.value() - Few.value(it.key());
      if (extra != 0) out << QStringLiteral("%1 x %2").arg(double(extra) / N).arg(it.key());
    }
    out.sort();
    return out;
  }
};

struct TKindCase {
  const char* Name;
  int32_t Items;
  /// Adds the i-th item of a side (none owns side rows).
  std::function<void(int Side, int i)> Add;
  /// Changes every item made on the first side.
  std::function<void()> ChangeFirst;
  /// Per copied item: the first run (new items) and the run after the changes.
  QStringList NewCopy, ChangedCopy;
};

}  // namespace

// Each copy writes only its item's rows: no lookup of its stored state, its side rows or its
// calendar's access, no deletion of date tasks a new contact cannot have. The tabs of notes
// still read their formatted text (a column of the tab row the list was loaded without).
TEST_F(SyncStatementsTest, ACopyWritesItsRowsAndReadsNothingItemByItem) {
  const TDateTime day = EncodeDateTime(2025, 4, 1, 9, 0);
  const QString side[3] = {QString(), QStringLiteral("A"), QStringLiteral("B")};
  const std::vector<TKindCase> cases = {
      {"contacts", siContacts,
       [&](int S, int i) {
         AddContact(S, side[S] + QString::number(i), QStringLiteral("Lee"));
       },
       [&] {
         WithContacts(1, [](TContactList& l) {
           for (int i = 0; i < l.Count(); ++i)
             if (l[i]->GetFieldByID(cfFirstName).startsWith(u'A')) l[i]->SetNotesHTML(QStringLiteral("changed"));
         });
       },
       {QStringLiteral("1 x insert ContactEditView")},
       {QStringLiteral("1 x update ContactEditView")}},
      {"tasks", siTasks,
       [&](int S, int i) {
         AddTask(S, side[S] + QString::number(i), day + i);
       },
       [&] {
         WithTasks(1, [](TTaskList& l) {
           for (int i = 0; i < l.Count(); ++i)
             if (l[i]->Title().startsWith(u'A')) l[i]->SetLocation(QStringLiteral("changed"));
         });
       },
       {QStringLiteral("1 x insert TaskEditView")},
       {QStringLiteral("1 x update TaskEditView")}},
      {"to-dos", siToDos,
       [&](int S, int i) {
         WithToDos(S, [&](TToDoList& l) {
           TToDo* t = l.AddNew();
           t->SetTitle(side[S] + QString::number(i));
           t->SetStartTime(day + i);
           t->SetEndTime(day + i + 1.0 / 24);
         });
       },
       [&] {
         WithToDos(1, [](TToDoList& l) {
           for (int i = 0; i < l.Count(); ++i)
             if (l[i]->Title().startsWith(u'A')) l[i]->SetLocation(QStringLiteral("changed"));
         });
       },
       {QStringLiteral("1 x insert ToDoEditView"),
        QStringLiteral("1 x insert ToDoUserDataView")},
       {QStringLiteral("1 x update ToDoEditView")}},
      {"notes", siNotes,
       [&](int S, int i) {
         AddNote(S, side[S] + QString::number(i));
       },
       [&] {
         for (const QString& title : {QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("A2"),
                                      QStringLiteral("A3"), QStringLiteral("A4")})
           ChangeNote(1, title, [](TNote& n) {
             n.Tabs()[0]->SetText(QStringLiteral("changed"));
           });
       },
       {QStringLiteral("1 x insert NoteEditView"),
        QStringLiteral("1 x insert NoteTabEditView"),
        QStringLiteral("1 x insert NoteUserDataView")},
       {QStringLiteral("1 x update NoteEditView"),
        QStringLiteral("1 x update NoteTabEditView")}},
  };
  for (const TKindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCounts first[2], changed[2];
    const int sizes[2] = {2, 5};
    for (int k : {0, 1}) {
      SetUp();
      for (int s : {1, 2})
        for (int i = 0; i < sizes[k]; ++i) c.Add(s, i);
      first[k] = CountedRun(c.Items);
      c.ChangeFirst();
      changed[k] = CountedRun(c.Items);
    }
    // Both sides' new items are copied; the first side's changes are copied to the second.
    EXPECT_EQ(PerItem(first[0], first[1], 2 * (sizes[1] - sizes[0])), c.NewCopy);
    EXPECT_EQ(PerItem(changed[0], changed[1], sizes[1] - sizes[0]), c.ChangedCopy);
  }
}
