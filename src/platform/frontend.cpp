// Holds the installed front end and the common message boxes.
#include "platform/frontend.h"

#include <stdexcept>
#include <utility>

namespace karven {

namespace {
TFrontEnd* InstalledFrontEnd = nullptr;
// One thread does all the work, so the innermost live one is a plain global.
TFileMessages* CurrentFileMessages = nullptr;
}  // namespace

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

TFileMessages::TFileMessages(TLog log) : FLog(std::move(log)), FOuter(CurrentFileMessages) {
  CurrentFileMessages = this;
}

TFileMessages::~TFileMessages() {
  if (CurrentFileMessages == this) CurrentFileMessages = FOuter;
}

TFileMessages* TFileMessages::Current() { return CurrentFileMessages; }

bool TFileMessages::Log(const std::string& text) {
  if (FFile.empty()) return false;
  std::string line;
  line.reserve(text.size() + FFile.size() + 1);
  for (char c : text) line += c == '\n' ? ' ' : c;
  if (text.find(FFile) == std::string::npos) line += " " + FFile;
  ++FCount;
  if (FLog)
    FLog(line);
  else
    FrontEnd().AddToMemo(line);
  return true;
}

TMessageFile::TMessageFile(const std::string& path) : FMessages(CurrentFileMessages) {
  if (FMessages == nullptr) return;
  FPrevious = std::move(FMessages->FFile);
  FMessages->FFile = path;
}

TMessageFile::~TMessageFile() {
  if (FMessages != nullptr) FMessages->FFile = std::move(FPrevious);
}

void ShowError(const std::string& text) {
  if (TFileMessages* messages = TFileMessages::Current(); messages && messages->Log(text)) return;
  FrontEnd().MessageBox(text, "Error", TMsgIcon::Error, TMsgButtons::Ok);
}

void ShowErrorNoIcon(const std::string& text) {
  if (TFileMessages* messages = TFileMessages::Current(); messages && messages->Log(text)) return;
  FrontEnd().MessageBox(text, "Error", TMsgIcon::None, TMsgButtons::Ok);
}

bool AskQuestion(const std::string& text) {
  return FrontEnd().MessageBox(text, "Question", TMsgIcon::Question, TMsgButtons::YesNo) ==
         TMsgResult::Yes;
}

}  // namespace karven
