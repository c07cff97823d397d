// Writes the seed records of the stream target from items made here (run by hand after a
// change of a record layout: QIRO_FUZZ_SEEDS=<folder> test_fuzz --gtest_also_run_disabled_tests
// --gtest_filter='*WriteStreamSeeds*').
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "FuzzTarget.h"
#include "foundation/QIROUtils.h"
#include "mail/messages/MessageList.h"
#include "mail/rules/MailRules.h"
#include "model/config/Categories.h"
#include "model/contacts/ContactLists.h"
#include "model/notes/Notes.h"
#include "model/passwords/PassEntries.h"
#include "model/passwords/PassGroups.h"
#include "model/tasks/RepeatInfo.h"
#include "model/tasks/Tasks.h"
#include "model/tasks/ToDos.h"

namespace {
// The record is built in memory first: one byte holding Kind, then whatever Write stores. The seed
// named "tasks" thus starts with the byte 3. The file is opened, and any old content dropped, only
// after Write has returned, so an exception while storing leaves the earlier seed as it was. A
// file that can't be opened ends this one call, and the test still goes on to the next seed.
template <class TWrite>
void Seed(const QString& Dir, const char* Name, uint8_t Kind, TWrite Write) {
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  b.write(reinterpret_cast<const char*>(&Kind), 1);
  Write(b);
  QFile f(Dir + QLatin1Char('/') + QLatin1String(Name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(b.data());
}
}  // namespace

// The DISABLED_ prefix keeps this out of ordinary runs, so they never rewrite the seeds. Each kind
// number must stay with its record type, because the first byte is the only mark of the type that
// Seed adds.
TEST(FuzzSeeds, DISABLED_WriteStreamSeeds) {
  FuzzInit();
  const QString dir = QString::fromLocal8Bit(qgetenv("QIRO_FUZZ_SEEDS"));
  // Without this stop an empty folder name would turn the paths into "/contacts" and so on, in the
  // root folder.
  ASSERT_FALSE(dir.isEmpty());
  QDir().mkpath(dir);
  TDB* db = FuzzDatabase();
  // A fixed moment, so the dates set below don't change from one run to the next.
  const TDateTime day = EncodeDateTime(2025, 4, 1, 9);

  TContactList contacts(db, false);
  contacts.AddNew()->SetField(0, QStringLiteral("Doe"));
  // Two Cyrillic letters put text outside ASCII into the seed.
  contacts.AddNew()->SetField(1, QStringLiteral("\u0424\u0438"));
  Seed(dir, "contacts", 0, [&](QIODevice& s) { contacts.StoreToStream(s); });
  TContactList groups(db, true);
  groups.AddNew()->SetField(0, QStringLiteral("Friends"));
  Seed(dir, "groups", 1, [&](QIODevice& s) { groups.StoreToStream(s); });

  TNoteList notes(db, false);
  TNote* note = notes.AddNew();
  note->SetTitle(QStringLiteral("Note"));
  TNoteTab* tab = note->Tabs().AddNew();
  tab->SetText(QStringLiteral("text of the tab"));
  // The backslashes are escaped twice, for C++ and for RTF: four in the source are two in the
  // stored text, which RTF reads as one.
  tab->FormatedText() = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"qiro://C:\\\\Users\\\\u1234\\\\a.qiro/notes/1\"}}}";
  Seed(dir, "notes", 2, [&](QIODevice& s) { notes.StoreToStream(s); });

  TTaskList tasks(db);
  TTask* task = tasks.AddNew();
  task->SetTitle(QStringLiteral("Task"));
  task->SetStartTime(day);
  // Times count in days, so 1.0 / 24 is one hour: the task runs from 9:00 to 10:00 and its
  // reminder is at 8:00.
  task->SetEndTime(day + 1.0 / 24);
  task->Reminder().SetTime(day - 1.0 / 24);
  task->RepeatInfo().SetStartDate(day);
  task->RepeatInfo().SetOccurCount(5);
  Seed(dir, "tasks", 3, [&](QIODevice& s) { tasks.StoreToStream(s); });

  TToDoList todos(db);
  TToDo* todo = todos.AddNew();
  todo->SetTitle(QStringLiteral("To-do"));
  todo->SetDueDate(day);
  todo->RepeatInfo().SetStartDate(day);
  Seed(dir, "todos", 4, [&](QIODevice& s) { todos.StoreToStream(s); });

  TPassEntryList entries(db);
  entries.AddNew()->SetField(0, QStringLiteral("login"));
  Seed(dir, "passentries", 5, [&](QIODevice& s) { entries.StoreToStream(s); });
  TPassGroupList passGroups(db);
  passGroups.AddNew();
  Seed(dir, "passgroups", 6, [&](QIODevice& s) { passGroups.StoreToStream(s); });

  TMessageList messages(db);
  messages.AddNew()->SetSourceText("From: a@b.c\r\nTo: d@e.f\r\nSubject: Hi\r\n\r\nBody\r\n");
  Seed(dir, "messages", 7, [&](QIODevice& s) { messages.StoreToStream(s); });

  TMailRuleList rules(db);
  TMailRule* rule = rules.AddNew();
  rule->SetName(QStringLiteral("Rule"));
  rule->AddNewCondition();
  rule->AddNewAction();
  Seed(dir, "mailrules", 8, [&](QIODevice& s) { rules.StoreToStream(s); });

  TRepeatInfo repeat(nullptr);
  repeat.SetStartDate(day);
  repeat.SetRepeatType(rtWeekly);
  repeat.SetOccurCount(4);
  Seed(dir, "repeatinfo", 9, [&](QIODevice& s) { repeat.StoreToStream(s); });

  TCategory category;
  category.SetName(QStringLiteral("Work"));
  Seed(dir, "category", 10, [&](QIODevice& s) { category.StoreToStream(s); });
}
