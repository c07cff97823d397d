#pragma once
// The message dialog: a tagged-text body, OK or Yes/No, and an optional "don't show again" box.
#include "foundation/gui/SyncForms.h"
#include "foundation/gui/TagText.h"
#include "platform/ui/Frontend.h"

#include <QCheckBox>
#include <QPushButton>

class TMessageDialog : public TParentModalForm {
  Q_OBJECT
 public:
  explicit TMessageDialog(QWidget* Owner = nullptr);
  /// Fills and sizes the dialog for a request; Show is the caller's "show again" state.
  void Prepare(const TMessageRequest& request, bool Show);

  TTagText* TagText1;
  QCheckBox* DontShowCB;
  QPushButton* OKBtn;
  QPushButton* YesBtn;
  QPushButton* NoBtn;

 private:
  std::function<void(QObject*, const QString&)> FOnURLClick;
};

/// Runs the dialog (the Qt frontend's ShowMessage): true for OK or Yes; Show := not ticked.
bool ExecMessageDialog(const TMessageRequest& request, bool& Show);
