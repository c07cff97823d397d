#pragma once
// The server login dialog: login, password and whether to remember them.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TLoginDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TLoginDialog(QWidget* Owner = nullptr);
  /// Fills the dialog; the remember box starts ticked when a password is given.
  void Prepare(const QString& Caption, const QString& GroupCaption, const QString& Login,
               const QString& Password);

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* LoginEd;
  QLabel* Label2;
  QLineEdit* PasswordEd;
  QCheckBox* RemembCB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 private:
  void UpdateOK();
};

/// Runs the dialog (the Qt frontend's InputLogin); on OK the three values are the user's.
bool ExecLoginDialog(const QString& Caption, const QString& GroupCaption, QString& Login, bool& Remember,
                     QString& Password);
