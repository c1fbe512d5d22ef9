// The terminal front end: stderr messages, a throttled progress bar, Ctrl-C handling.
#include "cli/terminal_frontend.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "platform/minimize_name.h"

namespace karven {

namespace {

volatile std::sig_atomic_t InterruptFlag = 0;

// The first Ctrl-C asks the command to stop at its next checkpoint and to save what
// it did; a second one ends the program at once, as Ctrl-C does by default.
extern "C" void OnInterrupt(int signal) {
  if (InterruptFlag != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  InterruptFlag = 1;
}

// Width of the progress line, in characters; paths are shortened to fit it.
constexpr int BarWidth = 24;
constexpr int MinActionWidth = 10;
// Without a size from the terminal, the width of the classic one.
constexpr int DefaultColumns = 80;

int TerminalColumns(std::FILE* terminal) {
  winsize size{};
  if (::ioctl(::fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return DefaultColumns;
}
// Repainting the bar more often than this only costs time.
constexpr auto RepaintInterval = std::chrono::milliseconds(100);

}  // namespace

class TTerminalProgress : public TProgress {
 public:
  // Ctrl-C presses Cancel of the live window at the next checkpoint.
  explicit TTerminalProgress(TTerminalFrontEnd& owner)
      : FOwner(owner), FOuter(owner.FLiveProgress) {
    FOwner.FLiveProgress = this;
  }
  ~TTerminalProgress() override {
    FOwner.FLiveProgress = FOuter;
    if (FPainted) std::fputs("\r\033[K", FOwner.FErr);
  }
  void SetCancelFlag(bool* flag) override { FCancel = flag; }
  void RegisterWindow(TWindowHandle) override {}  // no windows to disable
  void Show() override {}
  void SetCaption(const std::string& caption) override { FCaption = caption; }
  void SetMax(std::int64_t max) override { FMax = max; }
  void SetPosition(std::int64_t position) override {
    FPosition = position;
    Paint();
  }
  // A walk through folders sets no position for a long time: the action alone
  // keeps the line alive.
  void SetAction(const std::string& text) override {
    FAction = text;
    Paint();
  }
  void Cancel() {
    if (FCancel != nullptr) *FCancel = true;
  }
  TTerminalProgress* Outer() const { return FOuter; }

 private:
  void Paint() {
    if (!FOwner.FBar) return;
    auto now = std::chrono::steady_clock::now();
    if (FPainted && now - FLastPaint < RepaintInterval) return;
    FLastPaint = now;
    FPainted = true;
    int filled =
        FMax > 0 ? static_cast<int>(BarWidth * (FPosition < FMax ? FPosition : FMax) / FMax) : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BarWidth, '.');
    // Without a maximum (a walk through folders) the position alone counts up.
    const std::string count = FMax > 0
                                  ? " " + std::to_string(FPosition) + "/" + std::to_string(FMax)
                              : FPosition > 0 ? " " + std::to_string(FPosition)
                                              : "";
    std::string line = FCaption + " [" + bar + "]" + count + " ";
    // The line must never wrap, or the next paint could not write over it.
    const int room = TerminalColumns(FOwner.FErr) - 1 - static_cast<int>(line.size());
    line += MinimizeName(FAction, room > MinActionWidth ? room : MinActionWidth,
                         [](const std::string& s) { return static_cast<int>(s.size()); });
    std::fprintf(FOwner.FErr, "\r\033[K%s", line.c_str());
    std::fflush(FOwner.FErr);
  }

  TTerminalFrontEnd& FOwner;
  TTerminalProgress* FOuter;  // the progress window this one is nested in
  bool* FCancel = nullptr;
  std::string FCaption, FAction;
  std::int64_t FMax = 0, FPosition = 0;
  bool FPainted = false;
  std::chrono::steady_clock::time_point FLastPaint;
};

TTerminalFrontEnd::TTerminalFrontEnd(std::FILE* out, std::FILE* err)
    : FOut(out), FErr(err), FBar(::isatty(::fileno(err)) != 0) {
  FPrevious = SetFrontEnd(this);
  InterruptFlag = 0;
  // Caught for the whole command, not only while a progress window is open: a Ctrl-C
  // between two operations, or during a save, must not end it before it has saved.
  FPreviousInterrupt = std::signal(SIGINT, OnInterrupt);
}

TTerminalFrontEnd::~TTerminalFrontEnd() {
  std::signal(SIGINT, FPreviousInterrupt == SIG_ERR ? SIG_DFL : FPreviousInterrupt);
  SetFrontEnd(FPrevious);
}

TMsgResult TTerminalFrontEnd::MessageBox(const std::string& text, const std::string& caption,
                                         TMsgIcon, TMsgButtons buttons) {
  if (FBar) std::fputs("\r\033[K", FErr);  // do not write over a progress line
  std::fprintf(FErr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(FErr);
  return buttons == TMsgButtons::YesNo ? TMsgResult::Yes : TMsgResult::Ok;
}

std::unique_ptr<TProgress> TTerminalFrontEnd::CreateProgress() {
  return std::make_unique<TTerminalProgress>(*this);
}

void TTerminalFrontEnd::AddToMemo(const std::string& line) {
  std::fputs(line.c_str(), FOut);
  std::fputc('\n', FOut);
}

void TTerminalFrontEnd::Notice(const std::string& text) {
  if (FBar) std::fputs("\r\033[K", FErr);
  std::fprintf(FErr, "karven-cli: %s\n", text.c_str());
  std::fflush(FErr);
}

void TTerminalFrontEnd::ProcessMessages() {
  // Every window of a nested operation sees the interrupt, as every operation stops.
  if (InterruptFlag == 0) return;
  for (TTerminalProgress* progress = FLiveProgress; progress != nullptr;
       progress = progress->Outer())
    progress->Cancel();
}

bool TTerminalFrontEnd::Interrupted() { return InterruptFlag != 0; }

}  // namespace karven
