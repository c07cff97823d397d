#pragma once
// The progress window of the main thread: a text, a bar and a Cancel button. While shown it
// disables the program's other windows; hiding or destroying it gives them back.
#include "platform/ui/Frontend.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <vector>

class TStatusForm : public QWidget {
  Q_OBJECT
 public:
  /// Builds the window for what a progress start asks; Show() puts it on screen.
  explicit TStatusForm(const TStatusWindowInfo& info);
  ~TStatusForm() override;

  /// Disables the other windows, shows the form above the active window and brings it forward.
  void Show();
  void SetText(const QString& text);
  void SetPosition(int position);
  void SetCount(int count);

  /// The window that was active when the form was made (may have gone since).
  QWidget* ActiveWindow() const { return FActiveWindow; }
  bool Marquee() const { return FMarquee; }

  QLabel* StatusLab;
  QProgressBar* ProgressBar1;
  QPushButton* CancelBtn;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void EnableWindows();
  TStatusWindowInfo FInfo;
  QPointer<QWidget> FActiveWindow;
  std::vector<QPointer<QWidget>> FDisabled;
  bool FMarquee = false;
};
