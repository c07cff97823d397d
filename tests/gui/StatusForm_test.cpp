#include "GuiTestEnv.h"
#include "foundation/StatusFrm.h"
#include "foundation/gui/QtFrontend.h"

#include <QCloseEvent>
#include <gtest/gtest.h>

namespace {

class StatusFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StatusListClear();
    main.resize(400, 300);
    main.show();
    QApplication::setActiveWindow(&main);
  }
  void TearDown() override {
    HideStatus();
    StatusListClear();
  }
  QWidget main;
  TQtFrontend ui;
  TFrontendScope scope{ui};
};

}  // namespace

// The bar's mode follows the start: no bar for a step count of 0, none and a short window for
// a text-only start, a running bar for a text that ends with "...", steps of 100 units.
TEST_F(StatusFormTest, BarModesAndHeights) {
  struct Case {
    const char* text;  // nullptr: ShowStatus with the count
    int count;
    bool bar, marquee;
    int height;
  };
  const Case cases[] = {
      {nullptr, 0, false, false, 100},
      {nullptr, 3, true, false, 100},
      {"Working", -1, false, false, 76},
      {"Loading...", -1, true, true, 100},
      {"a... b", -1, false, false, 76},
      {"a....", -1, false, false, 76},
  };
  for (const Case& c : cases) {
    if (c.text) ShowStatusText("", c.text, true);
    else ShowStatus("Title", c.count, true);
    TStatusForm* form = ui.StatusForm();
    ASSERT_NE(form, nullptr);
    const char* label = c.text ? c.text : "count";
    EXPECT_EQ(form->ProgressBar1->isVisible(), c.bar) << label;
    EXPECT_EQ(form->Marquee(), c.marquee) << label;
    EXPECT_EQ(form->height(), c.height) << label;
    EXPECT_EQ(form->width(), 257);
    EXPECT_EQ(form->height() - form->CancelBtn->geometry().bottom() - 1, 100 - 91)
        << label << ": the Cancel button keeps to the bottom edge";
    if (c.marquee) {
      EXPECT_EQ(form->ProgressBar1->maximum(), 0);
    }
    if (c.bar && !c.marquee) {
      EXPECT_EQ(form->ProgressBar1->maximum(), 300);
      EXPECT_GE(form->ProgressBar1->y(), 16 + 8);
    }
    EXPECT_EQ(form->windowTitle(), c.text ? "QIRO Test" : "Title");
    HideStatus();
    EXPECT_EQ(ui.StatusForm(), nullptr);
  }
}

TEST_F(StatusFormTest, StepsMoveTheBar) {
  ShowStatus("", 2, true);
  TStatusForm* form = ui.StatusForm();
  StatusText("first");
  EXPECT_EQ(form->StatusLab->text(), "first");
  StatusProgress(1, 4);
  EXPECT_EQ(form->ProgressBar1->value(), 25);
  StatusNextStep();
  EXPECT_EQ(form->ProgressBar1->value(), 100);
  StatusProgressCount(5);
  EXPECT_EQ(form->ProgressBar1->maximum(), 500);
  EXPECT_EQ(form->ProgressBar1->value(), 0);
}

// Other windows are disabled while the window is shown and enabled again after hiding.
TEST_F(StatusFormTest, DisablesOtherWindowsAndCancels) {
  ShowStatus("", 0, true);
  TStatusForm* form = ui.StatusForm();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(main.isEnabled());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(form->CancelBtn->text(), "Cancel");

  EXPECT_FALSE(StatusCancel());
  form->CancelBtn->click();
  EXPECT_TRUE(StatusCancel());
  EXPECT_TRUE(form->isVisible()) << "the window stays until the run stops";

  HideStatus();
  EXPECT_TRUE(main.isEnabled());
}

// Closing the window is a Cancel: the run goes on until it sees it, and the other windows
// stay disabled meanwhile.
TEST_F(StatusFormTest, CloseBoxActsAsCancel) {
  ShowStatus("", 0, true);
  TStatusForm* form = ui.StatusForm();
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(StatusCancel());
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(main.isEnabled());
  HideStatus();
  EXPECT_TRUE(main.isEnabled());
}

TEST_F(StatusFormTest, WithoutCancelNothingCloses) {
  ShowStatus("", 0, false);
  TStatusForm* form = ui.StatusForm();
  EXPECT_FALSE(form->CancelBtn->isVisible());
  EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form->close());
  PressKey(form, Qt::Key_Escape);
  EXPECT_FALSE(StatusCancel());
  EXPECT_TRUE(form->isVisible());
}
