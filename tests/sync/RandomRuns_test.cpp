// Random sequences of edits on either side and synchronization runs with random options, checked
// after every run against a model of what each side should hold (RunModel.h).
//
// A sequence comes from a seed. CI runs a fixed set of seeds; QIRO_RANDOM_SEEDS=N runs N seeds
// from QIRO_RANDOM_FIRST_SEED (default 1) instead, QIRO_RANDOM_STEPS the length of each. A
// failing seed prints its steps and then the shortest part of them that still fails, in the
// text a case of the regression table takes.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

#include "DateTaskRule.h"
#include "RunModel.h"
#include "SyncFixture.h"
#include "WholeState.h"
#include "database/WriteFaults.h"
#include "model/config/Categories.h"
#include "model/config/Users.h"
#include "model/core/ContactDates.h"
#include "model/notes/Notes.h"
#include "model/tasks/Reminders.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

using namespace RunModel;

namespace {

struct TStep {
  // Append: a category added at the end of its side's list (as the category dialog adds one);
  // Add gives it a position of its own on both sides. Rename, Date, Remind and Readers change a
  // contact in what the model does not name (its last name, its birthday and anniversary, a
  // reminder on its birthday, its readers): the comparison of both whole databases sees them.
  // A note holds one tab: Change edits the tab's text (the note's body for the model), Tab the
  // tab's name.
  enum TOp { Add, AddBoth, Change, Private, Public, Trash, Move, Append, Rename, Date, Remind, Readers, Tab, Run };
  TOp Op = Run;
  int Kind = kContacts;
  int Number = 0;
  int Side = 1;
  TRunOptions Options;
};

const char* const OpNames[] = {"add",    "both",   "change", "private", "public",  "trash", "move",
                               "append", "rename", "date",   "remind",  "readers", "tab",   "run"};

QString StepText(const TStep& S) {
  if (S.Op == TStep::Run) {
    QStringList kinds;
    for (int k = 0; k < kCategories; ++k)
      if (S.Options.Kinds & KindBit(k)) kinds << QLatin1String(KindName(k));
    return QStringLiteral("run %1 %2 %3 %4")
        .arg(S.Options.Direction == 3 ? QStringLiteral("both") : S.Options.Direction == 1 ? QStringLiteral("1to2") : QStringLiteral("2to1"),
             S.Options.AllowDelete ? QStringLiteral("delete") : QStringLiteral("keep"),
             S.Options.IncludePrivate ? QStringLiteral("private") : QStringLiteral("public"), kinds.join(u','));
  }
  return QStringLiteral("%1 %2 on %3").arg(QLatin1String(OpNames[S.Op]), ItemName(S.Kind, S.Number)).arg(S.Side);
}

/// The text of StepText back (a case of the regression table).
TStep ParseStep(const QString& Text) {
  const QStringList w = Text.split(u' ', Qt::SkipEmptyParts);
  TStep s;
  if (w.value(0) == QLatin1String("run")) {
    s.Op = TStep::Run;
    s.Options.Direction = w.value(1) == QLatin1String("both") ? 3 : w.value(1) == QLatin1String("1to2") ? 1 : 2;
    s.Options.AllowDelete = w.value(2) == QLatin1String("delete");
    s.Options.IncludePrivate = w.value(3) == QLatin1String("private");
    for (const QString& k : w.value(4).split(u','))
      for (int i = 0; i < kCategories; ++i)
        if (k == QLatin1String(KindName(i))) s.Options.Kinds |= KindBit(i);
    return s;
  }
  for (int i = 0; i < TStep::Run; ++i)
    if (w.value(0) == QLatin1String(OpNames[i])) s.Op = static_cast<TStep::TOp>(i);
  static const QString letters = QStringLiteral("CNTDG");
  s.Kind = static_cast<int>(letters.indexOf(w.value(1).left(1)));
  s.Number = w.value(1).mid(1).toInt();
  s.Side = w.value(3).toInt();
  return s;
}

QString StepsText(const std::vector<TStep>& Steps) {
  QStringList out;
  for (const TStep& s : Steps) out << StepText(s);
  return out.join(QStringLiteral("; "));
}

std::vector<TStep> ParseSteps(const QString& Text) {
  std::vector<TStep> out;
  for (const QString& s : Text.split(u';', Qt::SkipEmptyParts)) out.push_back(ParseStep(s.trimmed()));
  return out;
}

int EnvInt(const char* Name, int Default) {
  return qEnvironmentVariableIsSet(Name) ? qEnvironmentVariableIntValue(Name) : Default;
}

}  // namespace

class RandomRunsTest : public SyncTest {
 protected:
  /// Checks and steps that meet faults not mended yet (QIRO_RANDOM_KNOWN_FAULTS=1): categories
  /// moved (two swap their positions), whose order must be the same on both sides once they agree;
  /// categories added at the end of their side's list, whose positions two sides may both hold.
  /// The regression cases have them always.
  bool FKnownFaults = qEnvironmentVariableIntValue("QIRO_RANDOM_KNOWN_FAULTS") != 0;

  /// The kinds the sequences edit and run.
  std::vector<int> FKinds = {kContacts, kNotes, kTasks, kToDos, kCategories};

  /// A sequence of Count steps from a seed: edits of random items of random kinds on either side,
  /// about one step in four a run with random options, and a run at the end.
  std::vector<TStep> Generate(uint32_t Seed, int Count) {
    std::mt19937 rng(Seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<TStep> out;
    int next = 1;
    // The items made so far of each kind: an edit takes one of them (a side that lacks it skips
    // the step when the sequence is played).
    std::vector<int> made[KindCount];
    for (int i = 0; i < Count; ++i) {
      TStep s;
      const bool last = i == Count - 1;
      if (last) {
        // A sequence ends with a run that settles everything, after which both databases must
        // hold the same rows.
        s.Op = TStep::Run;
        for (int k : FKinds)
          if (k != kCategories) s.Options.Kinds |= KindBit(k);
        out.push_back(s);
        continue;
      }
      if (pick(4) == 0) {
        s.Op = TStep::Run;
        static const int directions[] = {3, 3, 1, 2};
        s.Options.Direction = directions[pick(4)];
        s.Options.AllowDelete = pick(3) != 0;
        s.Options.IncludePrivate = pick(2) != 0;
        for (int k : FKinds)
          if (k != kCategories && pick(4) != 0) s.Options.Kinds |= KindBit(k);
        if (!s.Options.Kinds) s.Options.Kinds = KindBit(FKinds[0]);
        out.push_back(s);
        continue;
      }
      s.Kind = FKinds[static_cast<size_t>(pick(static_cast<int>(FKinds.size())))];
      s.Side = 1 + pick(2);
      std::vector<int>& items = made[s.Kind];
      const int r = pick(10);
      if (items.empty() || r < 3) {
        s.Op = r == 0 ? TStep::AddBoth : FKnownFaults && s.Kind == kCategories && r == 1 ? TStep::Append : TStep::Add;
        s.Number = next++;
        items.push_back(s.Number);
      } else {
        s.Number = items[static_cast<size_t>(pick(static_cast<int>(items.size())))];
        static const TStep::TOp edits[] = {TStep::Change, TStep::Change, TStep::Private, TStep::Public, TStep::Trash};
        s.Op = edits[pick(5)];
        static const TStep::TOp contactEdits[] = {TStep::Rename, TStep::Date, TStep::Remind, TStep::Readers};
        if (s.Kind == kContacts && pick(2) == 0) s.Op = contactEdits[pick(4)];
        // A note's own readers are not what the steps change: its tab is.
        if (s.Kind == kNotes && (s.Op == TStep::Private || s.Op == TStep::Public)) s.Op = TStep::Tab;
        if (s.Kind == kCategories && (s.Op == TStep::Private || s.Op == TStep::Public))
          s.Op = FKnownFaults && s.Op == TStep::Public ? TStep::Move : TStep::Change;
      }
      out.push_back(s);
    }
    return out;
  }

  // --- the items of each kind on a side ------------------------------------------------------

  template <class L, class F>
  static auto* FindIn(L& List, const QString& Name, F NameOf) {
    for (int i = 0; i < List.Count(); ++i)
      if (NameOf(List[i]) == Name) return List[i];
    return static_cast<decltype(List[0])>(nullptr);
  }

  template <class L>
  static void EditTask(L& List, const QString& Name, TStep::TOp Op, const QString& Body) {
    List.LoadAll();
    TBaseTask* t = nullptr;
    if (Op == TStep::Add) {
      t = List.AddNew();
      const int number = Name.mid(1).toInt();
      const TDateTime start = EncodeDateTime(2025, 5, 1 + number % 28, 8 + number / 28 % 10, 0);
      t->SetTitle(Name);
      t->SetStartTime(start);
      t->SetEndTime(start + 1.0 / 24);
    } else {
      for (int i = 0; i < List.Count() && !t; ++i)
        if (List[i]->Title() == Name) t = List[i];
    }
    if (Op == TStep::Trash) {
      List.DeleteItems(QString::number(t->idItem()), true, false);
      return;
    }
    if (Op == TStep::Add || Op == TStep::Change) t->SetLocation(Body);
    if (Op == TStep::Private || Op == TStep::Public) t->SetAccess(Op == TStep::Private ? 0 : DefaultReadAccess);
    List.Store(false, false);
  }

  /// Applies an edit to the item of that name on a side (made anew by Add).
  void Edit(int Kind, int Side, const QString& Name, TStep::TOp Op, const QString& Body) {
    const uint64_t access = Op == TStep::Private ? 0 : DefaultReadAccess;
    switch (Kind) {
      case kContacts: {
        TContactList l(&DB(Side), false);
        l.LoadAll();
        TContact* c = Op == TStep::Add ? l.AddNew()
                                      : FindIn(l, Name, [](TContact* x) { return x->GetFieldByID(cfFirstName); });
        if (Op == TStep::Add) {
          const int number = Name.mid(1).toInt();
          c->SetFieldByID(cfFirstName, Name);
          c->SetFieldByID(cfLastName, QStringLiteral("Random"));
          // Its yearly task comes with it (and must keep its readers).
          c->SetFieldByID(cfBirthday, FormatContactDate(EncodeDateTime(1990, 1 + number % 12, 1 + number % 28)));
        }
        if (Op == TStep::Trash) {
          l.DeleteItems(QString::number(c->idItem()), true, false);
          return;
        }
        if (Op == TStep::Add || Op == TStep::Change) c->SetNotesHTML(Body);
        if (Op == TStep::Private || Op == TStep::Public) c->SetAccess(access);
        // The step's number gives the new values.
        const int step = Body.mid(1).toInt();
        if (Op == TStep::Rename) c->SetFieldByID(cfLastName, QStringLiteral("Renamed") + Body);
        if (Op == TStep::Date) {
          c->SetFieldByID(cfBirthday, FormatContactDate(EncodeDateTime(1980 + step % 20, 1 + step % 12, 1 + step % 28)));
          c->SetFieldByID(cfAnniversary, FormatContactDate(EncodeDateTime(2000 + step % 20, 1 + (step + 5) % 12, 1 + step % 27)));
        }
        if (Op == TStep::Remind) c->SetFieldByID(cfCompany, QStringLiteral("Reminded") + Body);
        if (Op == TStep::Readers) {
          // The administrator alone, or everyone but him.
          TUserList users(&DB(Side));
          users.Load();
          const auto admin = static_cast<uint64_t>(users.FindUser(QStringLiteral("SYSDBA"))->Mask());
          c->SetAccess(c->Access() == admin ? DefaultReadAccess & ~admin : admin);
        }
        l.Store(false);
        if (Op == TStep::Remind) {
          // As the contact's window stores a reminder on a date: the contact, then its reminder.
          TContFieldReminder r(&DB(Side), c->idItem(), cfBirthday);
          r.SetTime(StrToContactDate(c->GetFieldByID(cfBirthday)));
          r.SetMessageText(Body);
          r.Store(1 + step % 3, false, false);
        }
        return;
      }
      case kNotes: {
        TNoteList l(&DB(Side), false);
        l.LoadAll();
        TNote* n = Op == TStep::Add ? l.AddNew() : FindIn(l, Name, [](TNote* x) { return x->Title(); });
        if (Op == TStep::Trash) {
          l.DeleteItems(QString::number(n->idItem()), true, false);
          return;
        }
        if (Op == TStep::Add) {
          n->SetTitle(Name);
          n->Tabs().AddNew()->SetName(QStringLiteral("Main"));
        } else {
          n->LoadTabs(true);
        }
        TNoteTab* tab = n->Tabs()[0];
        if (Op == TStep::Add || Op == TStep::Change) tab->SetText(Body);
        if (Op == TStep::Tab) tab->SetName(QStringLiteral("Tab ") + Body);
        l.Store(false);
        return;
      }
      case kTasks: {
        TTaskList l(&DB(Side));
        EditTask(l, Name, Op, Body);
        return;
      }
      case kToDos: {
        TToDoList l(&DB(Side));
        EditTask(l, Name, Op, Body);
        return;
      }
      case kCategories: {
        TCategoryList l(&DB(Side));
        l.Load(TCategoryTypes{ctCategory});
        if (Op == TStep::Trash) {
          l.DeleteCategory(l.FindCategory(Name, false), false);
          return;
        }
        TCategory* c = Op == TStep::Add || Op == TStep::Append ? l.AddNew() : l[l.IndexOfCategory(Name)];
        if (Op == TStep::Add || Op == TStep::Append) c->SetName(Name);
        // A position of its own on either side: only moves make two sides' orders differ.
        if (Op == TStep::Add) c->SetIndex(100 + Name.mid(1).toInt());
        c->SetColor(ColourOf(Body));
        l.Store(false);
        return;
      }
    }
  }

  /// Swaps the position of a category with the next of the sequence's categories on a side (the
  /// one before when it is the last); returns the other one's number, 0 when there is none.
  int MoveCategory(int Side, const QString& Name) {
    TCategoryList l(&DB(Side));
    l.Load(TCategoryTypes{ctCategory});
    TCategory* c = l[l.IndexOfCategory(Name)];
    TCategory* after = nullptr;
    TCategory* before = nullptr;
    for (int i = 0; i < l.Count(); ++i) {
      TCategory* o = l[i];
      if (o == c || !o->Name().startsWith(u'G')) continue;
      if (o->Index() > c->Index() && (!after || o->Index() < after->Index())) after = o;
      if (o->Index() < c->Index() && (!before || o->Index() > before->Index())) before = o;
    }
    TCategory* other = after ? after : before;
    if (!other) return 0;
    const int32_t index = c->Index();
    c->SetIndex(other->Index());
    other->SetIndex(index);
    l.Store(false);
    return other->Name().mid(1).toInt();
  }
  /// The sequence's categories of a side by position.
  QStringList CategoryOrder(int Side) {
    TCategoryList l(&DB(Side));
    l.Load(TCategoryTypes{ctCategory});
    std::vector<std::pair<int32_t, QString>> byIndex;
    for (int i = 0; i < l.Count(); ++i)
      if (l[i]->Name().startsWith(u'G')) byIndex.emplace_back(l[i]->Index(), l[i]->Name());
    std::sort(byIndex.begin(), byIndex.end());
    QStringList out;
    for (const auto& [index, name] : byIndex) out << name;
    return out;
  }

  /// A category's colour stands for the body of the other kinds: "s12" is 12003, "s12a" 12005,
  /// "s12b" 12007.
  static TColor ColourOf(const QString& Body) {
    const int suffix = Body.endsWith(u'a') ? 5 : Body.endsWith(u'b') ? 7 : 3;
    return static_cast<TColor>(Body.mid(1, Body.size() - (suffix == 3 ? 1 : 2)).toInt() * 1000 + suffix);
  }
  static QString BodyOf(TColor Colour) {
    const int suffix = Colour % 1000;
    return QStringLiteral("s%1%2").arg(Colour / 1000).arg(suffix == 5 ? "a" : suffix == 7 ? "b" : suffix == 3 ? "" : "?");
  }

  /// The live (or trashed) items of a kind on a side as the model writes them, sorted; only the
  /// items the sequence made (names of the kind's letter and a number). With Times, each with
  /// its change time (for telling that a side was not written).
  QStringList Read(int Side, int Kind, bool Trashed, bool Times = false) {
    QElapsedTimer timer;
    timer.start();
    struct TAddTime {
      QElapsedTimer& T;
      int64_t& Sum;
      ~TAddTime() { Sum += T.elapsed(); }
    } addTime{timer, FReadTime};
    QStringList out;
    const QRegularExpression mine(QStringLiteral("^[CNTDG][0-9]+$"));
    auto add = [&](const QString& Name, const QString& Body, uint64_t Access, TDateTime Changed) {
      if (!mine.match(Name).hasMatch()) return;
      QString key = TModel::Key(Name, Body, Access == 0);
      if (Times) key += QStringLiteral("|%1").arg(Changed.Value, 0, 'f', 8);
      out << key;
    };
    switch (Kind) {
      case kContacts: {
        TContactList l(&DB(Side), false, false, Trashed);
        l.LoadAll();
        for (int i = 0; i < l.Count(); ++i)
          add(l[i]->GetFieldByID(cfFirstName), l[i]->NotesHTML(), l[i]->Access(), l[i]->LastChanged());
        break;
      }
      case kNotes: {
        // The note's tabs' texts (one tab: its body) read in one statement.
        TSQLRef q = DB(Side).ExecReadSQL(
            QStringLiteral("select n.Title, n.ReadAccess, n.LastChanged, (select list(t.Text, '+') from NoteTabs t "
                           "where t.idNote=n.idNote) from Notes n where n.Status%1")
                .arg(Trashed ? QStringLiteral("<>0") : QStringLiteral("=0")));
        while (!q->Eof()) {
          add(q->Field(0).AsString(), q->Field(3).AsString(), static_cast<uint64_t>(q->Field(1).AsInt64()),
              q->Field(2).AsDateTime());
          q->Next();
        }
        q->Close();
        break;
      }
      case kTasks: {
        TTaskList l(&DB(Side), Trashed);
        l.LoadAll();
        for (int i = 0; i < l.Count(); ++i) add(l[i]->Title(), l[i]->Location(), l[i]->Access(), l[i]->LastChanged());
        break;
      }
      case kToDos: {
        TToDoList l(&DB(Side), Trashed);
        l.LoadAll();
        for (int i = 0; i < l.Count(); ++i) add(l[i]->Title(), l[i]->Location(), l[i]->Access(), l[i]->LastChanged());
        break;
      }
      case kCategories: {
        if (Trashed) break;
        TCategoryList l(&DB(Side));
        l.Load(TCategoryTypes{ctCategory});
        for (int i = 0; i < l.Count(); ++i) {
          add(l[i]->Name(), BodyOf(l[i]->Color()), 1, l[i]->LastChanged());
        }
        break;
      }
    }
    out.sort();
    return out;
  }

  /// Every kind of a side with change times.
  QStringList SideState(int Side) {
    QStringList out;
    for (int k : FKinds)
      for (bool trashed : {false, true})
        for (const QString& s : Read(Side, k, trashed, true)) out << QStringLiteral("%1 %2 %3").arg(KindName(k)).arg(trashed ? "trash" : "live", s);
    return out;
  }

  int64_t FRunTime = 0, FSetUpTime = 0, FReopenTime = 0, FReadTime = 0;
  int FPlays = 0;
  int64_t FWholeChecks = 0, FWholeTables = 0, FWholeRows = 0, FWholeTime = 0;

  /// One line for the comparisons of whole databases so far.
  void PrintWholeChecks() {
    std::printf("[ WHOLE    ] whole state: %lld checks, %lld tables and %lld rows a side compared in all, %.1f s\n",
                static_cast<long long>(FWholeChecks), static_cast<long long>(FWholeTables),
                static_cast<long long>(FWholeRows), FWholeTime / 1000.0);
  }

  /// A two-way run of every kind the sequences edit, with deletions and private items, after
  /// which both databases hold the same rows.
  bool SettlesAll(const TRunOptions& O) const {
    if (O.Direction != 3 || !O.AllowDelete || !O.IncludePrivate) return false;
    for (int k : FKinds)
      if (!O.Has(k)) return false;
    return true;
  }

  /// A run as the program makes it, the databases closed and opened again afterwards when ReopenAfter
  /// (else still open, as after a run whose next run follows at once); returns the statements
  /// it wrote.
  int64_t RunSync(const TRunOptions& O, bool ReopenAfter, QStringList* Writes = nullptr) {
    int32_t items = 0;
    if (O.Kinds & KindBit(kContacts)) items |= siContacts;
    if (O.Kinds & KindBit(kNotes)) items |= siNotes;
    if (O.Kinds & KindBit(kTasks)) items |= siTasks;
    if (O.Kinds & KindBit(kToDos)) items |= siToDos;
    IncludePrivate = O.IncludePrivate;
    ShowStatus(QString(), 0, true);
    InjectWriteFault(0);
    struct TRestore {
      ~TRestore() {
        IncludePrivate = true;
        HideStatus();
      }
    } restore;
    struct TLogOff {
      bool On;
      ~TLogOff() {
        if (!On) return;
        TDB::SetSQLLogWriter(nullptr);
        DebugMode = false;
      }
    } logOff{Writes != nullptr};
    if (Writes) {
      // The log's lines: "Prep " or "Exec " and the statement.
      const QRegularExpression write(QStringLiteral("^\\S+\\s+(insert|update|delete|merge|execute|update or insert)\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
      TDB::SetSQLLogWriter([=](const QString& Line) {
        if (write.match(Line.trimmed()).hasMatch()) *Writes << Line;
      });
      DebugMode = true;
    }
    QElapsedTimer t;
    t.start();
    Synchronization(DB(1), DB(2), static_cast<uint8_t>(O.Direction), items, O.AllowDelete);
    FRunTime += t.elapsed();
    const int64_t writes = WriteStatementCount();
    if (Writes) {
      TDB::SetSQLLogWriter(nullptr);
      DebugMode = false;
    }
    t.restart();
    if (ReopenAfter) Reopen();
    FReopenTime += t.elapsed();
    return writes;
  }

  static QString Differences(const QStringList& Got, const QStringList& Wanted) {
    QStringList out;
    for (const QString& g : Got)
      if (!Wanted.contains(g)) out << QStringLiteral("  only in the database: ") + g;
    for (const QString& w : Wanted)
      if (!Got.contains(w)) out << QStringLiteral("  only in the model:    ") + w;
    if (out.isEmpty()) out << QStringLiteral("  (same items, other counts)");
    return out.join(u'\n');
  }

  /// Plays a sequence on two new databases; returns the first difference from the model (empty
  /// when none).
  QString Play(const std::vector<TStep>& Steps) {
    QElapsedTimer setUp;
    setUp.start();
    SyncTest::TearDown();
    SyncTest::SetUp();
    FSetUpTime += setUp.elapsed();
    ++FPlays;
    TModel m;
    // Only to show that the checks notice a wrong rule: the model's change-time rule turned round.
    m.Reversed = qEnvironmentVariableIsSet("QIRO_RANDOM_REVERSED_RULE");
    try {
      for (size_t i = 0; i < Steps.size(); ++i) {
        const TStep& s = Steps[i];
        const QString body = QStringLiteral("s%1").arg(i + 1);
        const QString name = ItemName(s.Kind, s.Number);
        const QString where = QStringLiteral("after step %1 (%2): ").arg(i + 1).arg(StepText(s));
        if (s.Op == TStep::Run) {
          const QStringList source[3] = {{}, SideState(1), SideState(2)};
          Tick();
          m.Run(s.Options, FNow.Value);
          RunSync(s.Options, false);
          Tick();
          for (int k : FKinds)
            for (int side : {1, 2})
              for (bool trashed : {false, true}) {
                const QStringList got = Read(side, k, trashed);
                const QStringList wanted = trashed ? m.Trashed(side, k) : m.Live(side, k);
                if (got != wanted)
                  return where + QStringLiteral("side %1, %2 items%3 differ from the model:\n")
                                     .arg(side)
                                     .arg(KindName(k), trashed ? " in the trash" : "") +
                         Differences(got, wanted);
              }
          for (int side : {1, 2})
            if (const QStringList broken = DateTaskRuleViolations(DB(side), side); !broken.isEmpty())
              return where + QStringLiteral("the date-task rule is broken:\n  ") + broken.join(QStringLiteral("\n  "));
          // Categories that agree agree in their order too.
          if (FKnownFaults && s.Options.Has(kCategories) && m.Live(1, kCategories) == m.Live(2, kCategories) &&
              CategoryOrder(1) != CategoryOrder(2))
            return where + QStringLiteral("the categories' order differs: %1 on side 1, %2 on side 2")
                               .arg(CategoryOrder(1).join(u','), CategoryOrder(2).join(u','));
          if (SettlesAll(s.Options)) {
            QElapsedTimer compare;
            compare.start();
            const WholeState::TResult r = WholeState::Compare(DB(1), DB(2));
            FWholeTime += compare.elapsed();
            ++FWholeChecks;
            FWholeTables += r.Tables;
            FWholeRows += r.Rows;
            if (!r.Equal())
              return where + QStringLiteral("the two databases differ in %1:\n").arg(r.DifferingTables.join(u',')) +
                     r.Differences;
          }
          if (s.Options.Direction != 3) {
            const int from = s.Options.Direction == 1 ? 1 : 2;
            const QStringList after = SideState(from);
            if (after != source[from])
              return where + QStringLiteral("the one-way run changed its source, side %1:\n").arg(from) +
                     Differences(after, source[from]);
          }
          const QString before = m.Dump();
          Tick();
          m.Run(s.Options, FNow.Value);
          QStringList written;
          const int64_t writes = RunSync(s.Options, true, &written);
          Tick();
          if (m.Dump() != before) return where + QStringLiteral("the model changed in a repeated run");
          // A one-way run copies the view settings and the named parameters of its source
          // again each time (a few rows rewritten as they were); nothing else.
          if (s.Options.Direction != 3) {
            const QRegularExpression copied(QStringLiteral("\\b(FieldEditView|ViewParamView|Param2View)\\b"));
            written.erase(std::remove_if(written.begin(), written.end(), [&](const QString& w) { return copied.match(w).hasMatch(); }),
                          written.end());
          }
          if (writes != 0 && (s.Options.Direction == 3 || !written.isEmpty()))
            return where + QStringLiteral("the repeated run wrote %1 statements:\n  ").arg(writes) +
                   written.mid(0, 12).join(QStringLiteral("\n  "));
          continue;
        }
        const int side = s.Side;
        if (s.Op == TStep::Add || s.Op == TStep::AddBoth || s.Op == TStep::Append) {
          if (m.Has(s.Kind, s.Number, 1) || m.Has(s.Kind, s.Number, 2)) continue;
          for (int k : {side, 3 - side}) {
            const QString b = s.Op == TStep::AddBoth ? body + (k == side ? u'a' : u'b') : body;
            Edit(s.Kind, k, name, s.Op == TStep::Append && s.Kind == kCategories ? TStep::Append : TStep::Add, b);
            m.Add(s.Kind, s.Number, k, b, FNow.Value);
            Tick();
            if (s.Op != TStep::AddBoth) break;
          }
          continue;
        }
        if (!m.Has(s.Kind, s.Number, side)) continue;
        if (s.Op == TStep::Move) {
          const int other = MoveCategory(side, name);
          if (other == 0) continue;
          m.Touch(s.Kind, s.Number, side, FNow.Value);
          m.Touch(s.Kind, other, side, FNow.Value);
        } else if (s.Op == TStep::Trash) {
          Edit(s.Kind, side, name, s.Op, body);
          m.Trash(s.Kind, s.Number, side);
        } else if (s.Op == TStep::Change) {
          Edit(s.Kind, side, name, s.Op, body);
          m.Change(s.Kind, s.Number, side, body, FNow.Value);
        } else if (s.Op == TStep::Readers) {
          Edit(s.Kind, side, name, s.Op, body);
          m.SetPrivate(s.Kind, s.Number, side, false, FNow.Value);
        } else if ((s.Op == TStep::Rename || s.Op == TStep::Remind || s.Op == TStep::Tab) &&
                   m.UnpairedOnBoth(s.Kind, s.Number)) {
          // A new last name or company would keep the two copies from pairing as equal ones, a
          // tab of a new name from pairing with the other note's tab: two items, or a note of two
          // tabs, which the model does not hold.
          continue;
        } else if (s.Op == TStep::Rename || s.Op == TStep::Date || s.Op == TStep::Remind || s.Op == TStep::Tab) {
          Edit(s.Kind, side, name, s.Op, body);
          m.Touch(s.Kind, s.Number, side, FNow.Value);
        } else {
          const bool priv = s.Op == TStep::Private;
          if (m.IsPrivate(s.Kind, s.Number, side) == priv) continue;
          Edit(s.Kind, side, name, s.Op, body);
          m.SetPrivate(s.Kind, s.Number, side, priv, FNow.Value);
        }
        Tick();
      }
    } catch (const std::exception& e) {
      return QStringLiteral("exception: %1").arg(QString::fromUtf8(e.what()));
    }
    return QString();
  }

  /// The shortest part of a failing sequence that still fails (removing steps while it fails:
  /// halves, quarters, ... down to single steps), within a budget of plays
  /// (QIRO_RANDOM_SHRINK_PLAYS, 100) and of time (QIRO_RANDOM_SHRINK_SECONDS, 240).
  std::vector<TStep> Shrink(std::vector<TStep> Steps, const std::function<bool(const QString&)>& Fails) {
    int budget = EnvInt("QIRO_RANDOM_SHRINK_PLAYS", 100);
    const int64_t seconds = EnvInt("QIRO_RANDOM_SHRINK_SECONDS", 240);
    QElapsedTimer timer;
    timer.start();
    auto left = [&] { return budget > 0 && timer.elapsed() < seconds * 1000; };
    size_t chunk = Steps.size() / 2;
    while (chunk >= 1 && left()) {
      bool removed = false;
      for (size_t at = 0; at < Steps.size() && left();) {
        std::vector<TStep> shorter(Steps.begin(), Steps.begin() + static_cast<std::ptrdiff_t>(at));
        shorter.insert(shorter.end(), Steps.begin() + static_cast<std::ptrdiff_t>(std::min(at + chunk, Steps.size())), Steps.end());
        --budget;
        if (!shorter.empty() && Fails(Play(shorter))) {
          Steps = shorter;
          removed = true;
        } else {
          at += chunk;
        }
      }
      if (!removed) chunk /= 2;
    }
    return Steps;
  }

  /// Plays the fixed seeds, or QIRO_RANDOM_SEEDS seeds from QIRO_RANDOM_FIRST_SEED.
  void PlaySeeds(const std::vector<uint32_t>& Fixed) {
    const int count = EnvInt("QIRO_RANDOM_STEPS", 24);
    const int seeds = EnvInt("QIRO_RANDOM_SEEDS", 0);
    std::vector<uint32_t> list = Fixed;
    if (seeds > 0) {
      list.clear();
      const int first = EnvInt("QIRO_RANDOM_FIRST_SEED", 1);
      for (int i = 0; i < seeds; ++i) list.push_back(static_cast<uint32_t>(first + i));
    }
    QElapsedTimer timer;
    timer.start();
    for (uint32_t seed : list) {
      SCOPED_TRACE(testing::Message() << "seed " << seed);
      auto known = KnownFaultSeeds().find(seed);
      PlaySeed(seed, count, known == KnownFaultSeeds().end() || seeds > 0 ? nullptr : known->second);
    }
    std::printf("[ SEEDS    ] %zu seeds of %d steps in %.1f s (%d plays: %.1f s making databases, %.1f s in runs, "
                "%.1f s opening, %.1f s reading, %.1f s comparing whole databases)\n",
                list.size(), count, timer.elapsed() / 1000.0, FPlays, FSetUpTime / 1000.0, FRunTime / 1000.0,
                FReopenTime / 1000.0, FReadTime / 1000.0, FWholeTime / 1000.0);
    PrintWholeChecks();
  }

  /// Seeds of the fixed set that meet a fault not mended yet, with the fault: played and
  /// reported, not failed, until the mend (a seed that passes then says so).
  static const std::map<uint32_t, const char*>& KnownFaultSeeds() {
    static const std::map<uint32_t, const char*> seeds = {};
    return seeds;
  }

  /// Plays a seed; on a failure reports the seed, its steps, the difference and the shortest
  /// failing part.
  void PlaySeed(uint32_t Seed, int Count, const char* KnownFault) {
    const std::vector<TStep> steps = Generate(Seed, Count);
    const QString failure = Play(steps);
    if (KnownFault) {
      std::printf("[ KNOWN    ] seed %u, %s: %s\n", Seed, KnownFault, failure.isEmpty() ? "passes now, drop the mark" : "still fails");
      return;
    }
    if (failure.isEmpty()) return;
    std::printf("[ FAILS    ] seed %u: %s\n  steps: %s\n", Seed, qPrintable(failure.section(u'\n', 0, 0)), qPrintable(StepsText(steps)));
    std::fflush(stdout);
    // The same failure: its first line without the step and the numbers.
    auto signature = [](const QString& f) {
      QString line = f.section(u'\n', 0, 0);
      line = line.mid(line.indexOf(QLatin1String("): ")) + 1);
      return line.remove(QRegularExpression(QStringLiteral("[0-9]+")));
    };
    const QString wanted = signature(failure);
    auto fails = [&](const QString& f) { return !f.isEmpty() && signature(f) == wanted; };
    const std::vector<TStep> shortest = Shrink(steps, fails);
    const QString again = Play(shortest);
    ADD_FAILURE() << "seed " << Seed << " fails:\n"
                  << failure.toStdString() << "\nsteps: " << StepsText(steps).toStdString()
                  << "\nshortest failing steps: " << StepsText(shortest).toStdString() << "\nwhich give:\n"
                  << again.toStdString();
  }
};

namespace {

/// The shortest failing sequences of seeds that once failed. A reason marks a fault not mended
/// yet: the case is played and reported, not failed, until it passes.
struct TRegression {
  const char* Steps;
  const char* KnownFault;
};
const TRegression Regressions[] = {
    // A reminder on a birthday of the 29th of February, copied with its contact: the copy has
    // the rows the source has (the 29th in leap years, from the same year on).
    {"run both keep public note,task; add T1 on 2; add C2 on 2; date C2 on 1; remind C2 on 2; "
     "run both delete private contact,note,task,todo",
     nullptr},
    // A survivor of a deletion without AllowDelete stays out of two-way runs; a one-way run from
    // its side copies it across anew.
    {"add C1 on 1; run both delete private contact; trash C1 on 2; run both keep private contact; change C1 on 1; "
     "run 1to2 keep private contact; run both delete private contact",
     nullptr},
    // A private survivor keeps its pair while private items are left out; once they are
    // included, it is deleted as its partner was.
    {"add D1 on 1; run both delete private todo; private D1 on 1; trash D1 on 2; run both delete public todo; "
     "run both delete private todo",
     nullptr},
    // A one-way run with AllowDelete that leaves private items out deletes none on its target.
    {"add T1 on 2; private T1 on 2; run 1to2 delete public contact,task,todo", nullptr},
    {"add D1 on 1; private D1 on 1; run 2to1 delete public todo", nullptr},
    // A contact made private takes its birthday task's readers with it.
    {"add C1 on 1; run both delete private contact; private C1 on 1; run both delete private contact,task", nullptr},
    // A contact's birthday task copied by a tasks-only run, then made private with its contact
    // (its occurrences made anew) and left out of a run: the occurrences' partners go, but their
    // series stays unchanged, and the contact's copy takes the task over instead of making a
    // second one.
    {"add C1 on 1; run both delete private task; private C1 on 1; run both delete public contact,task,todo; "
     "run both delete private contact,task",
     nullptr},
    {"add C1 on 2; run both delete public contact,task,todo; private C1 on 2; run both delete public task; "
     "run both keep private task",
     nullptr},
    // A one-way run copies that task of no contact over the contact's own, which keeps its
    // contact and the contact's readers.
    {"add C1 on 2; run both delete private task; private C1 on 2; run 1to2 keep private contact,task", nullptr},
    // A run of tasks alone copies a birthday task made public with its contact over the other
    // side's, whose contact stays private there: the copy keeps its own contact's readers.
    {"add C1 on 2; run both delete private contact; private C1 on 1; run both keep private contact,task,todo; "
     "public C1 on 2; run both delete private task; run 1to2 delete public contact,todo",
     nullptr},
    // A one-way run of tasks with AllowDelete leaves a contact's birthday task on its target
    // while the contact stays there.
    {"add C1 on 1; run 2to1 delete private task; run both delete private contact", nullptr},
    // Edits the model does not name, carried whole: a contact's readers, dates, reminder and
    // last name, a note's tab (its text on one side, its name on the other).
    {"add C1 on 1; run both delete private contact,note,task,todo; readers C1 on 2; "
     "run both delete private contact,note,task,todo",
     nullptr},
    {"add C1 on 1; run both delete private contact,note,task,todo; date C1 on 1; remind C1 on 2; "
     "run both delete private contact,note,task,todo",
     nullptr},
    {"add C1 on 1; run both delete private contact,note,task,todo; rename C1 on 2; "
     "run both delete private contact,note,task,todo",
     nullptr},
    {"add N1 on 1; run both delete private contact,note,task,todo; change N1 on 2; tab N1 on 1; "
     "run both delete private contact,note,task,todo",
     nullptr},
    // A contact's dates keep one series a side, whichever runs carried the contact and its tasks:
    // renamed, then a run of tasks alone with deletions;
    {"add C1 on 1; run both delete private contact,note,task,todo; rename C1 on 1; run both delete private task; "
     "run both delete private contact,note,task,todo",
     nullptr},
    // made private and public again, then a run of tasks alone;
    {"add C1 on 1; run both delete private contact,note,task,todo; private C1 on 1; public C1 on 1; "
     "run both delete private task; run both delete private contact,note,task,todo",
     nullptr},
    // its series copied by a run of tasks alone before the contact;
    {"add C1 on 1; run both delete private task; run both delete private contact,note,task,todo", nullptr},
    // a reminder put on its birthday;
    {"add C1 on 1; run both delete private contact,note,task,todo; remind C1 on 1; "
     "run both delete private contact,note,task,todo",
     nullptr},
    {"add C5 on 2; remind C5 on 2; run both keep public note,task,todo; run both delete private contact,note,task,todo",
     nullptr},
    // made private between one-way runs;
    {"add C6 on 2; run 2to1 delete public contact,note,task,todo; private C6 on 2; run 1to2 delete public contact,note,task; "
     "run both delete private contact,note,task,todo",
     nullptr},
    // and the series the contact's copy writes keeps the change time of its source's series.
    {"add C4 on 1; run 1to2 delete private contact,note,task,todo; run both delete private contact,note,task,todo",
     nullptr},
    {"add C9 on 1; run both delete private contact,note,todo; run both delete private contact,note,task,todo", nullptr},
    {"both C8 on 2; run both delete private contact,note,task,todo", nullptr},
    // Equal copies paired while one of them is private and left out: a later run with private
    // items must still make them one.
    {"both D6 on 1; private D6 on 2; run both keep public note,todo; run both delete private contact,note,task,todo",
     "equal copies paired by a run that leaves one of them out (private) keep their two contents: the pair's time is "
     "later than both changes, so no later run copies either"},
    // Readers who are all unknown to the other database: the copy must not turn private there.
    {"both C3 on 2; readers C3 on 2; readers C3 on 2; run both delete private contact,note,task,todo",
     "a read mask of everyone but the administrator, copied to a database where no other user is, becomes 0: the copy "
     "is private there"},
    // The plain copies of a date series whose contact went back to the contact's database by
    // a one-way run.
    {"add C5 on 1; run both delete private task,todo; run 2to1 delete public contact,note,task,todo; "
     "run both delete private contact,note,task,todo",
     "a link to the other database's contact by its file is not read as that contact by the whole-state check"},
    // Categories that swapped places on one side swap on the other.
    {"add G1 on 1; add G2 on 1; run both delete private task; move G1 on 1; run both delete private task", nullptr},
    {"append G1 on 1; run both delete private task; append G2 on 2; trash G1 on 1; append G3 on 2; append G4 on 1; "
     "run both keep public task",
     "categories added at one position on both sides before a two-way run end in different orders: each side's "
     "copy takes its source's position, and no one order is the source's"},
};

}  // namespace

// Every side equals the model after each run of a random sequence; a repeated run writes nothing
// and a one-way run leaves its source as it was. (CI's seeds are split between two suites, which
// run side by side.)
TEST_F(RandomRunsTest, RandomSequencesOfEditsAndRunsEndAsTheModelSays) { PlaySeeds({1, 2, 3, 4, 5, 6}); }

class RandomRunsMoreTest : public RandomRunsTest {};

TEST_F(RandomRunsMoreTest, RandomSequencesOfEditsAndRunsEndAsTheModelSays) {
  // QIRO_RANDOM_SEEDS plays its seeds in the first suite.
  if (EnvInt("QIRO_RANDOM_SEEDS", 0) > 0) GTEST_SKIP();
  PlaySeeds({9, 10, 11, 12, 13, 14});
}

// The shortest failing sequences found so far end as the model says.
// QIRO_RANDOM_PLAY="steps; ..." plays those steps instead (a failing sequence, again).
TEST_F(RandomRunsTest, RegressionCasesEndAsTheModelSays) {
  const QByteArray play = qgetenv("QIRO_RANDOM_PLAY");
  if (!play.isEmpty()) {
    const QString failure = Play(ParseSteps(QString::fromUtf8(play)));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    return;
  }
  FKnownFaults = true;
  for (const TRegression& r : Regressions) {
    const QString steps = QString::fromUtf8(r.Steps);
    SCOPED_TRACE(r.Steps);
    const QString failure = Play(ParseSteps(steps));
    if (StepsText(ParseSteps(steps)) != steps) ADD_FAILURE() << "the steps read back as " << StepsText(ParseSteps(steps)).toStdString();
    if (r.KnownFault) {
      std::printf("[ KNOWN    ] %s: %s\n  %s\n  %s\n", r.KnownFault, failure.isEmpty() ? "passes now, drop the mark" : "still fails",
                  r.Steps, qPrintable(QString(failure).replace(u'\n', QStringLiteral("\n  "))));
      continue;
    }
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  }
  PrintWholeChecks();
}
