/*
 * Checks how SetLangStr puts the texts of the current language on a form and its children, and how
 * CreateLanguagesMenu lists the languages. Both rely on the test language made current before the
 * tests: a Tag of -504 takes text 504 as the caption and 10504 as the hint.
 */
#include "GuiTestEnv.h"
#include "foundation/LangStr.h"
#include "foundation/gui/LangForms.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

// A form and its widgets take their texts by negative Tags; non-negative Tags are left alone.
TEST(SetLangStr, TranslatesAForm) {
  QWidget form;
  SetTag(&form, -504);
  auto* plain = new QLabel(&form);
  SetTag(plain, -500);
  auto* buddied = new QLabel(&form);
  SetTag(buddied, -500);
  auto* edit = new QLineEdit(&form);
  // The buddy is what makes "&" useful in a label, since it marks the key that moves the focus
  // there. It has to be set before SetLangStr, which decides by it.
  buddied->setBuddy(edit);
  auto* both = new QLabel(&form);
  // "&&" stands for a literal ampersand and so must survive in a label without a buddy.
  SetTag(both, -501);
  auto* list = new QComboBox(&form);
  // Three entries, as many as text 502 has parts, so index 2 is still valid once they are
  // replaced.
  list->addItems({"a", "b", "c"});
  list->setCurrentIndex(2);
  SetTag(list, -502);
  auto* editable = new QComboBox(&form);
  // An editable combo box takes its text as the placeholder of the edit field, not as list
  // entries.
  editable->setEditable(true);
  SetTag(editable, -505);
  auto* button = new QPushButton("keep", &form);
  SetTag(button, -503);
  auto* untouched = new QPushButton("mine", &form);
  // The same number as the button above but positive, so the sign alone decides.
  SetTag(untouched, 503);
  auto* menu = new QMenu(&form);
  SetTag(menu, -506);
  QAction* open = menu->addAction("x");
  SetTag(open, -507);

  SetLangStr(&form);
  EXPECT_EQ(form.windowTitle(), "Form title");
  EXPECT_EQ(form.toolTip(), "Form hint");
  EXPECT_EQ(plain->text(), "Name") << "a label without focus control loses its single \"&\"";
  EXPECT_EQ(buddied->text(), "&Name");
  EXPECT_EQ(both->text(), "&&Both");
  EXPECT_TRUE(plain->toolTip().isEmpty()) << "labels take no hint";
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), "One");
  EXPECT_EQ(list->currentIndex(), 2) << "a list combo keeps its index";
  EXPECT_EQ(list->toolTip(), "Pick one");
  EXPECT_EQ(editable->lineEdit()->placeholderText(), "Search");
  EXPECT_EQ(button->text(), "Press");
  EXPECT_EQ(button->toolTip(), "Press it");
  EXPECT_EQ(untouched->text(), "mine");
  EXPECT_EQ(menu->title(), "File");
  EXPECT_EQ(open->text(), "Open");

  // A second pass (a language switch) keeps the list's index again.
  list->setCurrentIndex(1);
  SetLangStr(&form);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(list->count(), 3);
}

TEST(CreateLanguagesMenu, SortedCheckedEntries) {
  QMenu menu;
  // An entry from before must vanish: the number of actions has to equal the number of languages.
  menu.addAction("stale");
  QAction* clicked = nullptr;
  CreateLanguagesMenu(&menu, [&](QAction* a) { clicked = a; });
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), static_cast<int>(Languages.size()));
  ASSERT_GE(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), "another") << "sorted without regard to case";
  EXPECT_EQ(actions[1]->text(), "Testing");
  EXPECT_TRUE(actions[1]->isChecked());
  EXPECT_FALSE(actions[0]->isChecked());
  // The entries are sorted, so their position says nothing about the language list; the Tag
  // carries the index in that list instead.
  EXPECT_EQ(Tag(actions[1]), TestLanguageIndex());
  actions[0]->trigger();
  EXPECT_EQ(clicked, actions[0]);
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked()) << "radio entries";
}
