// The program's start-up call installs every hook through which the lower layers reach the
// item and mail models.
#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/Upgrade.h"
#include "mail/ModelHooks.h"
#include "model/contacts/ContactDateTasks.h"
#include "model/core/ItemTypes.h"
#include "model/tasks/BaseTask.h"

TEST(ModelHooks, InitItemModelInstallsEveryHook) {
  TBaseTaskList::ToDoFactory = nullptr;
  SetDeleteCompletedToDosProc({});
  SetContactTaskHooks({});
  SetUpgradeHooks({});
  SetThreadingHeaderParser({});

  InitItemModel();
  EXPECT_TRUE(TBaseTaskList::ToDoFactory);
  EXPECT_TRUE(DeleteCompletedToDosProc());
  EXPECT_TRUE(ContactTaskHooks().GetBirthdaysCalendar);
  EXPECT_TRUE(ContactTaskHooks().StoreDateTask);
  EXPECT_TRUE(UpgradeHooks().GetBirthdaysCalendar);
  ASSERT_TRUE(UpgradeHooks().NewCalendarID);
  // A calendar id is an id of the calendar kind: positive and 32 bits.
  EXPECT_GT(UpgradeHooks().NewCalendarID(), 0);
  // Note trees and to-do lists made by the conversion from 49 carry their kind in their id.
  ASSERT_TRUE(UpgradeHooks().NewNoteTreeID && UpgradeHooks().NewToDoListID);
  EXPECT_EQ(GetItemType(UpgradeHooks().NewNoteTreeID()), itNoteTree);
  EXPECT_EQ(GetItemType(UpgradeHooks().NewToDoListID()), itToDoList);
  ASSERT_TRUE(ThreadingHeaderParser());

  // The rebuild gets the model's own values: ids without brackets, the references without the
  // last one when it is In-Reply-To, the thread id, and the parsed addresses of each type.
  const TThreadingHeaders h = ThreadingHeaderParser()(
      "Message-ID: <a@x>\r\nIn-Reply-To: <b@x>\r\nReferences: <c@x> <b@x>\r\n"
      "From: Ann <ann@x.org>\r\nTo: bob@x.org, \"Cy\" <cy@x.org>\r\nCc: \r\n");
  EXPECT_EQ(h.MessageID, "a@x");
  EXPECT_EQ(h.InReplyTo, "b@x");
  EXPECT_EQ(h.References, QStringList{"c@x"});
  EXPECT_EQ(h.ThreadID, "c@x");
  EXPECT_EQ(h.Addresses[0], QStringList{"ann@x.org"});
  EXPECT_EQ(h.Addresses[1], (QStringList{"bob@x.org", "cy@x.org"}));
  EXPECT_TRUE(h.Addresses[2].isEmpty());
  EXPECT_TRUE(h.Addresses[3].isEmpty());

  // Comments and phrases dropped; ids without blanks between them; a comma inside an id.
  const TThreadingHeaders r = ThreadingHeaderParser()(
      "Message-ID: <m@x> (relay)\r\nIn-Reply-To: Your mail <p@x>\r\nReferences: <c,1@x><d@x>\r\n");
  EXPECT_EQ(r.MessageID, "m@x");
  EXPECT_EQ(r.InReplyTo, "p@x");
  EXPECT_EQ(r.References, (QStringList{"c,1@x", "d@x"}));
  EXPECT_EQ(r.ThreadID, "c,1@x");
}
