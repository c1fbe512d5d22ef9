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
