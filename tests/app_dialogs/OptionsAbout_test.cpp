#include "AppTestEnv.h"
#include "app/AboutFrm.h"
#include "app/OptionsDlg.h"
#include "foundation/LangStr.h"
#include "foundation/Params.h"
#include "foundation/gui/GuiUtils.h"

#include <gtest/gtest.h>

namespace {

/// Keeps the three options of the settings as they were.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSyncItems = SyncItems;
    FAllowDelete = AllowDelete;
    FIncludePrivate = IncludePrivate;
  }
  void TearDown() override {
    SyncItems = FSyncItems;
    AllowDelete = FAllowDelete;
    IncludePrivate = FIncludePrivate;
  }
  int FSyncItems = 0;
  bool FAllowDelete = false, FIncludePrivate = false;
};

struct TOptionsCase {
  int ItemsIn;
  bool AllowDeleteIn, IncludePrivateIn;
  int Ticked;  // the bits whose boxes show ticked
  int Toggle;  // the kind boxes the user then clicks
  int ItemsOut;
};

QString Ticks(TOptionsDialog& d) {
  QString s;
  for (const auto& k : d.KindBoxes()) s += QString::number(k.Bit) + (k.Box->isChecked() ? "+ " : "- ");
  return s;
}

}  // namespace

// The boxes show SyncItems bit by bit; OK stores exactly the ticked bits (bits outside the six
// are dropped) and the two options.
TEST_F(OptionsTest, ShowsAndStoresTheSettings) {
  const TOptionsCase cases[] = {
      {1181, true, true, 1181, 0, 1181},
      {0, false, false, 0, 0, 0},
      {8 | 128, true, false, 8 | 128, 8, 128},
      {1181, false, true, 1181, 1181, 0},          // unticking every kind stores 0
      {0x7FFFFFFF, true, true, 1181, 0, 1181},     // bits outside the six are cleared
      {2 | 32 | 64 | 512, false, false, 0, 1024, 1024},
      {1 | 4, false, true, 1 | 4, 16 | 4, 1 | 16},
  };
  for (const TOptionsCase& c : cases) {
    SCOPED_TRACE(c.ItemsIn);
    SyncItems = c.ItemsIn;
    AllowDelete = c.AllowDeleteIn;
    IncludePrivate = c.IncludePrivateIn;
    TOptionsDialog d;
    d.FormShow();
    for (const auto& k : d.KindBoxes()) EXPECT_EQ(k.Box->isChecked(), (c.Ticked & k.Bit) != 0) << Ticks(d).toStdString();
    EXPECT_EQ(d.AllowDeleteCB->isChecked(), c.AllowDeleteIn);
    EXPECT_EQ(d.InclPrivateCB->isChecked(), c.IncludePrivateIn);
    for (const auto& k : d.KindBoxes())
      if (c.Toggle & k.Bit) k.Box->click();
    d.AllowDeleteCB->click();
    d.OKBtnClick();
    EXPECT_EQ(SyncItems, c.ItemsOut);
    EXPECT_EQ(AllowDelete, !c.AllowDeleteIn);
    EXPECT_EQ(IncludePrivate, c.IncludePrivateIn);
  }
}

// Shown modally: OK stores, Cancel leaves the settings alone; every text comes by its id.
TEST_F(OptionsTest, ModalOKAndCancel) {
  SyncItems = 1181;
  AllowDelete = true;
  IncludePrivate = true;
  TOptionsDialog d;
  WhenModal([&](QWidget* w) {
    ASSERT_EQ(w, &d);
    EXPECT_EQ(d.windowTitle(), "Options");
    EXPECT_EQ(d.GroupBox1->title(), "Synchronize");
    EXPECT_EQ(d.Label1->text(), "Choose the data to synchronize:");
    EXPECT_EQ(d.SyncTasksCB->text(), "Calendar");
    EXPECT_EQ(d.SyncToDosCB->text(), "To-dos");
    EXPECT_EQ(d.SyncNotesCB->text(), "Notes");
    EXPECT_EQ(d.SyncContCB->text(), "Contacts");
    EXPECT_EQ(d.SyncMessagesCB->text(), "Mail");
    EXPECT_EQ(d.SyncPassCB->text(), "Passwords");
    EXPECT_EQ(d.AllowDeleteCB->text(), "Carry deletions over");
    EXPECT_EQ(d.InclPrivateCB->text(), "Include private items");
    EXPECT_EQ(d.OKBtn->text(), "OK");
    EXPECT_EQ(d.CancelBtn->text(), "Cancel");
    EXPECT_EQ(d.size(), QSize(234, 321));
    d.SyncMessagesCB->click();
    d.InclPrivateCB->click();
    d.CancelBtn->click();
  });
  EXPECT_EQ(d.ShowParentModal(), mrCancel);
  EXPECT_EQ(SyncItems, 1181);
  EXPECT_TRUE(IncludePrivate);

  WhenModal([&](QWidget*) {
    // Shown again: the boxes are read afresh from the settings, not kept from last time.
    EXPECT_TRUE(d.SyncMessagesCB->isChecked());
    d.SyncMessagesCB->click();
    d.InclPrivateCB->click();
    d.OKBtn->click();
  });
  EXPECT_EQ(d.ShowParentModal(), mrOk);
  EXPECT_EQ(SyncItems, 1181 - 128);
  EXPECT_FALSE(IncludePrivate);
  EXPECT_TRUE(AllowDelete);
}

namespace {

class AboutTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetShellOpenHandler({});
    SetLanguage(TranslatedLanguageIndex());
  }
};

}  // namespace

// A translated language shows its translator beside "Translator:", as a link to the
// translator's page.
TEST_F(AboutTest, TranslatedLanguageShowsTheTranslatorAsALink) {
  SetLanguage(TranslatedLanguageIndex());
  QStringList opened;
  SetShellOpenHandler([&](const QString& url) {
    opened << url;
    return true;
  });
  TAboutForm f;
  f.Prepare();
  EXPECT_EQ(f.windowTitle(), "About the program");
  EXPECT_EQ(f.NameLab->text(), "QIRO Synchronizer 12.0");
  EXPECT_EQ(f.OKBtn->text(), "OK");
  EXPECT_EQ(f.size(), QSize(393, 201));
  EXPECT_FALSE(f.Image1->pixmap().isNull());
  EXPECT_TRUE(f.Label1->isVisibleTo(&f));
  EXPECT_EQ(f.Label1->text(), "Translator:");
  EXPECT_TRUE(f.TranslatorLab->isVisibleTo(&f));
  EXPECT_EQ(f.TranslatorLab->text(), QString::fromUtf8("Jan Nov\xC3\xA1k"));
  EXPECT_EQ(f.TranslatorLab->toolTip(), "https://translator.example/jan");
  EXPECT_EQ(f.TranslatorLab->x(), f.Label1->geometry().right() + 1 + 6);
  EXPECT_EQ(f.TranslatorLab->y(), f.Label1->y());
  EXPECT_EQ(f.TranslatorLab->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(f.TranslatorLab->font().underline());
  EXPECT_EQ(f.TranslatorLab->palette().color(QPalette::WindowText), QColor(Qt::blue));
  for (QLabel* label : f.findChildren<QLabel*>()) EXPECT_EQ(label->font().family(), f.font().family());

  ClickAt(f.TranslatorLab, QPoint(2, 2));
  ClickAt(f.WebLab, QPoint(2, 2));
  ClickAt(f.MailLab, QPoint(2, 2));
  ClickAt(f.NameLab, QPoint(2, 2));  // no link: nothing opens
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[0], "https://translator.example/jan");
  EXPECT_EQ(opened[1], QString::fromUtf8(MakerWebSite));
  EXPECT_EQ(opened[2], QStringLiteral("mailto:") + QString::fromUtf8(MakerSupportAddress));
}

// The language with id 9 shows no translator line; a translator without a link is plain text
// and opens nothing.
TEST_F(AboutTest, TranslatorLineByLanguage) {
  SetLanguage(EnglishLanguageIndex());
  TAboutForm english;
  english.Prepare();
  EXPECT_FALSE(english.Label1->isVisibleTo(&english));
  EXPECT_FALSE(english.TranslatorLab->isVisibleTo(&english));

  SetLanguage(NoLinkLanguageIndex());
  int opened = 0;
  SetShellOpenHandler([&](const QString&) {
    ++opened;
    return true;
  });
  TAboutForm other;
  other.Prepare();
  EXPECT_TRUE(other.TranslatorLab->isVisibleTo(&other));
  EXPECT_EQ(other.TranslatorLab->text(), "Anonymous");
  EXPECT_NE(other.TranslatorLab->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(other.TranslatorLab->font().underline());
  ClickAt(other.TranslatorLab, QPoint(2, 2));
  EXPECT_EQ(opened, 0);
}

// ShowAboutForm shows the box modally; Esc closes it.
TEST_F(AboutTest, EscClosesTheBox) {
  bool seen = false;
  WhenModal([&](QWidget* w) {
    auto* f = qobject_cast<TAboutForm*>(w);
    ASSERT_NE(f, nullptr);
    seen = true;
    EXPECT_EQ(f->NameLab->text(), "QIRO Synchronizer 12.0");
    PressKey(f, Qt::Key_Escape);
  });
  ShowAboutForm();
  EXPECT_TRUE(seen);
}
