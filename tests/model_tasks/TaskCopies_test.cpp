// Copies of tasks and to-dos on real databases (the same code serves both kinds): a meeting's
// organizer through copies, stores and streams, and the source's change time on a copy whose
// text holds internal links.
#include <gtest/gtest.h>

#include <QBuffer>

#include "TasksFixture.h"
#include "model/core/Links.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

namespace {

struct TaskKind {
  using List = TTaskList;
  using Item = TTask;
  static constexpr const char* Table = "Tasks";
  static constexpr const char* Key = "idTask";
  static constexpr TItemType Type = itTask;
  static Item* New(List& L) {
    Item* t = L.AddNew();
    t->SetStartTime(D(2025, 4, 1, 9));
    t->SetEndTime(D(2025, 4, 1, 10));
    return t;
  }
};

struct ToDoKind {
  using List = TToDoList;
  using Item = TToDo;
  static constexpr const char* Table = "ToDos";
  static constexpr const char* Key = "idToDo";
  static constexpr TItemType Type = itToDo;
  static Item* New(List& L) {
    Item* t = L.AddNew();
    t->SetDueDate(D(2025, 4, 1));
    return t;
  }
};

template <class K>
class TaskCopies : public TTasksDB {
 protected:
  using List = typename K::List;
  using Item = typename K::Item;

  /// A stored meeting with an organizer and the given attendees.
  int64_t Meeting(const QString& Title, const QStringList& Attendees) {
    List l(FDB);
    Item* t = K::New(l);
    t->SetTitle(Title);
    t->SetOrganizerName("Boss");
    t->SetOrganizerEMail("boss@example.com");
    for (const QString& a : Attendees) t->Participants().AddNew()->SetEmail(a);
    t->Store(false);
    return t->idItem();
  }
  /// The item of a freshly loaded list (kept by the fixture).
  Item* Loaded(int64_t ID) {
    FLists.push_back(std::make_unique<List>(FDB));
    FLists.back()->LoadAll();
    return FLists.back()->FindItem(ID);
  }
  /// Copies the stored item Source onto a fresh load of Target (0: a new item), as the
  /// synchronization does; the target's id.
  int64_t CopyOnto(int64_t Source, int64_t Target) {
    Item* s = Loaded(Source);
    Item* t = Target != 0 ? Loaded(Target) : K::New(*FLists.back());
    t->Assign(*s, false);
    t->SetLastChanged(s->LastChanged());
    t->Store(false);
    return t->idItem();
  }
  int64_t Organizers(int64_t ID, const char* Statuses = "4,5") {
    return Int(QStringLiteral("select count(*) from Participants where idItem=%1 and Status in(%2)").arg(ID).arg(Statuses));
  }
  std::vector<std::unique_ptr<List>> FLists;
};

using Kinds = ::testing::Types<TaskKind, ToDoKind>;
TYPED_TEST_SUITE(TaskCopies, Kinds);

// The organizer goes with every copy, also of a meeting whose only attendee is the organizer
// (its participant list is empty), and so does a cancellation or the organizer's removal.
TYPED_TEST(TaskCopies, OrganizerGoesWithTheCopy) {
  const int64_t src = this->Meeting("Alone", {});
  const int64_t copy = this->CopyOnto(src, 0);
  EXPECT_EQ(this->Organizers(copy, "4"), 1);
  EXPECT_EQ(this->Loaded(copy)->OrganizerEMail(), "boss@example.com");

  auto* s = this->Loaded(src);
  s->SetOrganizerCancelled(true);
  s->Store(false);
  this->CopyOnto(src, copy);
  EXPECT_EQ(this->Organizers(copy, "5"), 1);
  EXPECT_EQ(this->Organizers(copy), 1);
  EXPECT_TRUE(this->Loaded(copy)->OrganizerCancelled());

  s = this->Loaded(src);
  s->SetOrganizerName("");
  s->SetOrganizerEMail("");
  s->Store(false);
  EXPECT_EQ(this->Organizers(src), 0);
  this->CopyOnto(src, copy);
  EXPECT_EQ(this->Organizers(copy), 0);
  EXPECT_EQ(this->Loaded(copy)->OrganizerEMail(), "");
}

// Storing a meeting whose participants were read, but not rewritten, leaves one organizer row:
// an edit of the item, an attendee's answer (as a mail reply records it) or nothing at all.
TYPED_TEST(TaskCopies, StoringKeepsOneOrganizerRow) {
  const int64_t id = this->Meeting("Team", {"anna@example.com", "ben@example.com"});
  ASSERT_EQ(this->Organizers(id), 1);
  for (int i = 0; i < 3; ++i) {
    auto* t = this->Loaded(id);
    ASSERT_EQ(t->Participants().Count(), 2);
    if (i == 0) t->SetTitle("Team, edited");
    if (i == 1) t->Participants()[0]->SetStatus(tpsAccepted);
    t->Store(false);
    EXPECT_EQ(this->Organizers(id), 1) << i;
  }
  EXPECT_EQ(this->Int(QStringLiteral("select count(*) from Participants where idItem=%1").arg(id)), 3);
  EXPECT_EQ(this->Int(QStringLiteral("select count(*) from Participants where idItem=%1 and Status=%2")
                          .arg(id)
                          .arg(int(tpsAccepted))),
            1);
}

// A stream record carries the organizer of an item whose participants were never read, and
// the item read back from it (as an undo does) keeps the record's organizer, not the stored one.
TYPED_TEST(TaskCopies, StreamsCarryTheOrganizer) {
  const int64_t id = this->Meeting("Streamed", {});
  QBuffer buf;
  buf.open(QIODevice::ReadWrite);
  this->Loaded(id)->StoreToStream(buf);
  auto* o = this->Loaded(id);
  o->SetOrganizerName("Someone");
  o->SetOrganizerEMail("someone@example.com");
  o->Store(false);

  buf.seek(0);
  auto* t = this->Loaded(id);
  t->LoadFromStream(buf);
  ASSERT_TRUE(t->IsStored());
  t->Store(false);
  EXPECT_EQ(this->Loaded(id)->OrganizerEMail(), "boss@example.com");
  EXPECT_EQ(this->Organizers(id), 1);
}

// A copy whose title and text hold internal links keeps the source's change time: collapsing
// the links when storing is no change of the copy.
TYPED_TEST(TaskCopies, CopyWithLinksKeepsTheSourceTime) {
  using K = TypeParam;
  typename K::List l(this->FDB);
  auto* target = K::New(l);
  target->SetTitle("Target");
  target->Store(false);
  const QString url = GetItemLink(*this->FDB, K::Type, 0, target->idItem());
  auto* src = K::New(l);
  src->SetTitleHTML(QStringLiteral("See <a href=\"%1\">target</a>").arg(url));
  src->SetTextHTML(QStringLiteral("Text with <a href=\"%1\">a link</a>").arg(url));
  src->Store(false);
  const TDateTime written = this->Time(QStringLiteral("select LastChanged from %1 where %2=%3")
                                           .arg(K::Table, K::Key)
                                           .arg(src->idItem()));
  ASSERT_EQ(written, this->FClock);

  this->FClock = D(2025, 5, 6, 7, 8);
  const int64_t copy = this->CopyOnto(src->idItem(), 0);
  EXPECT_EQ(this->Time(QStringLiteral("select LastChanged from %1 where %2=%3").arg(K::Table, K::Key).arg(copy)),
            written);
  EXPECT_EQ(this->Int(QStringLiteral("select count(*) from Links where idItem=%1").arg(copy)), 1);  // one target
  EXPECT_TRUE(this->Loaded(copy)->TitleHTML().contains(url));
}

}  // namespace
