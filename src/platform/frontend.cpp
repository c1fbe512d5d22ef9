// Holds the installed front end and the common message boxes.
#include "platform/frontend.h"

#include <stdexcept>

namespace karven {

namespace {
TFrontEnd* InstalledFrontEnd = nullptr;
}

TFrontEnd& FrontEnd() {
  if (InstalledFrontEnd == nullptr) throw std::logic_error("no front end installed");
  return *InstalledFrontEnd;
}

TFrontEnd* SetFrontEnd(TFrontEnd* frontEnd) {
  TFrontEnd* previous = InstalledFrontEnd;
  InstalledFrontEnd = frontEnd;
  return previous;
}

std::unique_ptr<TProgress> OpenProgress(bool* cancelFlag, TWindowHandle window,
                                        const std::string& caption) {
  std::unique_ptr<TProgress> progress = FrontEnd().CreateProgress();
  progress->SetCancelFlag(cancelFlag);
  progress->RegisterWindow(window);
  progress->Show();
  progress->SetCaption(caption);
  return progress;
}

void ShowError(const std::string& text) {
  FrontEnd().MessageBox(text, "Error", TMsgIcon::Error, TMsgButtons::Ok);
}

void ShowErrorNoIcon(const std::string& text) {
  FrontEnd().MessageBox(text, "Error", TMsgIcon::None, TMsgButtons::Ok);
}

bool AskQuestion(const std::string& text) {
  return FrontEnd().MessageBox(text, "Question", TMsgIcon::Question, TMsgButtons::YesNo) ==
         TMsgResult::Yes;
}

}  // namespace karven
