// TdlgAbout: the About box of the main menu.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace karven {

class TdlgAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TdlgAbout(QWidget* owner = nullptr);

  QFrame* pnAbout;
  QLabel* iProgramIcon;
  QLabel* lProductName;
  QLabel* lVersion;
  QPlainTextEdit* mNotes;
  QPushButton* bbOK;

 protected:
  // Centred on the screen each time it opens.
  void showEvent(QShowEvent* event) override;
};

}  // namespace karven
