// Holds the installed front end and the common message boxes.
#include "platform/frontend.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace karven {

namespace {
TFrontEnd* InstalledFrontEnd = nullptr;
// Made and ended on the windows' thread only, while no reading threads run; the
// threads that read files for the operation only look it up.
TFileMessages* CurrentFileMessages = nullptr;
thread_local TFrontEnd* ThreadFrontEnd = nullptr;
// The file at hand of each thread: reading threads each name their own file.
thread_local std::string MessageFile;
}  // namespace

TFrontEnd& FrontEnd() {
  if (ThreadFrontEnd != nullptr) return *ThreadFrontEnd;
  if (InstalledFrontEnd == nullptr) throw std::logic_error("no front end installed");
  return *InstalledFrontEnd;
}

TFrontEnd* SetThreadFrontEnd(TFrontEnd* frontEnd) {
  TFrontEnd* previous = ThreadFrontEnd;
  ThreadFrontEnd = frontEnd;
  return previous;
}

TMsgResult TDeferredFrontEnd::MessageBox(const std::string& text, const std::string& caption,
                                         TMsgIcon icon, TMsgButtons buttons) {
  FCalls.push_back({TKind::Box, text, caption, icon, buttons});
  return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
}

std::unique_ptr<TProgress> TDeferredFrontEnd::CreateProgress() {
  return std::make_unique<TSilentProgress>();
}

void TDeferredFrontEnd::ClearMemo() { FCalls.push_back({TKind::ClearMemo, {}, {}}); }

void TDeferredFrontEnd::AddToMemo(const std::string& line) {
  FCalls.push_back({TKind::Memo, line, {}});
}

void TDeferredFrontEnd::Notice(const std::string& text) {
  FCalls.push_back({TKind::Notice, text, {}});
}

void TDeferredFrontEnd::Replay(TFrontEnd& target) {
  std::vector<TCall> calls = std::move(FCalls);
  FCalls.clear();
  for (const TCall& call : calls) switch (call.Kind) {
      case TKind::Box:
        target.MessageBox(call.Text, call.Caption, call.Icon, call.Buttons);
        break;
      case TKind::ClearMemo:
        target.ClearMemo();
        break;
      case TKind::Memo:
        target.AddToMemo(call.Text);
        break;
      case TKind::Notice:
        target.Notice(call.Text);
        break;
    }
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
  if (MessageFile.empty()) return false;
  std::string line;
  line.reserve(text.size() + MessageFile.size() + 1);
  for (char c : text) line += c == '\n' ? ' ' : c;
  if (text.find(MessageFile) == std::string::npos) line += " " + MessageFile;
  ++FCount;
  // On a reading thread FrontEnd() is that thread's, which keeps the lines in order.
  if (FLog)
    FLog(line);
  else
    FrontEnd().AddToMemo(line);
  return true;
}

TMessageFile::TMessageFile(const std::string& path) : FNamed(CurrentFileMessages != nullptr) {
  if (!FNamed) return;
  FPrevious = std::move(MessageFile);
  MessageFile = path;
}

TMessageFile::~TMessageFile() {
  if (FNamed) MessageFile = std::move(FPrevious);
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
