#pragma once
// The about box: the program's title and version, its maker with links, and the translator of
// the current language.
#include "foundation/gui/SyncForms.h"

#include <QLabel>
#include <QPushButton>

/// The maker's notice, web site and support address shown in the about box.
inline constexpr const char* MakerNotice = "\u00A9 The QIRO Organizer developers";
inline constexpr const char* MakerWebSite = "https://www.qiro-organizer.example/";
inline constexpr const char* MakerSupportAddress = "support@qiro-organizer.example";

class TAboutForm : public TParentModalForm {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* Owner = nullptr);

  /// Translates the box and fills it for the current language (what ShowAboutForm shows).
  void Prepare();

  QLabel* Image1;
  QLabel* NameLab;
  QLabel* NoticeLab;
  QLabel* WebLab;
  QLabel* MailLab;
  QLabel* Label1;
  QLabel* TranslatorLab;
  QPushButton* OKBtn;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  /// Makes a label look and act as a link to its tool tip, or as plain text without one.
  void SetLinkLook(QLabel* label);
};

/// Shows the about box modally.
void ShowAboutForm(QWidget* Owner = nullptr);
