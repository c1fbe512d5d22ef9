// TQtFrontEnd and the adapter from the core's progress protocol to TdlgProgress.
#include "app/qt_frontend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include "app/progress.h"

namespace karven {

namespace {

class TQtProgress : public TProgress {
 public:
  TQtProgress() : FWindow(std::make_unique<TdlgProgress>()) {}

  void SetCancelFlag(bool* flag) override { FWindow->SetCancelFlag(flag); }
  // The GUI hands its widgets over as the opaque handle.
  void RegisterWindow(TWindowHandle window) override {
    FWindow->RegisterWindow(static_cast<QWidget*>(window));
  }
  // A modal dialog (Tools) takes the input of every window that is not its own, so a
  // progress window opened while one runs becomes the dialog's transient window, which
  // the dialog does not block: Cancel stays within reach as over any other window. Not
  // a child of the dialog, which the progress window disables. The link is made once
  // shown, as showing sets the transient parent from the (absent) parent widget.
  void Show() override {
    FWindow->show();
    if (QWidget* modal = QApplication::activeModalWidget())
      if (QWindow* handle = FWindow->windowHandle(); handle != nullptr)
        handle->setTransientParent(modal->windowHandle());
  }
  void SetCaption(const std::string& caption) override {
    FWindow->setWindowTitle(QString::fromStdString(caption));
  }
  void SetMax(std::int64_t max) override { FWindow->SetMax(max); }
  void SetPosition(std::int64_t position) override { FWindow->SetPosition(position); }
  void SetAction(const std::string& text) override { FWindow->SetAction(text); }

 private:
  std::unique_ptr<TdlgProgress> FWindow;
};

QMessageBox::Icon BoxIcon(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::Error:
      return QMessageBox::Critical;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Information:
      return QMessageBox::Information;
    case TMsgIcon::Question:
      return QMessageBox::Question;
    case TMsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

TQtFrontEnd::TQtFrontEnd() {
  FPrevious = SetFrontEnd(this);
  FInstance = this;
}

TQtFrontEnd::~TQtFrontEnd() {
  SetFrontEnd(FPrevious);
  if (FInstance == this) FInstance = nullptr;
}

TMsgResult TQtFrontEnd::MessageBox(const std::string& text, const std::string& caption,
                                   TMsgIcon icon, TMsgButtons buttons) {
  QWidget* parent = QApplication::activeModalWidget();
  if (parent == nullptr) parent = QApplication::activeWindow();
  const bool question = buttons == TMsgButtons::YesNo;
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  if (question) {
    // Every question asks before a change, so a press of Enter must not make it.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
  }
  box.exec();
  if (!question) return TMsgResult::Ok;
  return box.clickedButton() == box.button(QMessageBox::Yes) ? TMsgResult::Yes : TMsgResult::No;
}

std::unique_ptr<TProgress> TQtFrontEnd::CreateProgress() { return std::make_unique<TQtProgress>(); }

void TQtFrontEnd::ClearMemo() {
  if (FMemoTarget != nullptr) FMemoTarget->ClearMemo();
}

void TQtFrontEnd::AddToMemo(const std::string& line) {
  if (FMemoTarget != nullptr) FMemoTarget->AddToMemo(line);
}

void TQtFrontEnd::AddLinesToMemo(const std::vector<std::string>& lines) {
  if (FMemoTarget != nullptr) FMemoTarget->AddLinesToMemo(lines);
}

void TQtFrontEnd::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace karven
