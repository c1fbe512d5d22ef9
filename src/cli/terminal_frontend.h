// The front end of karven-cli: message boxes as lines on stderr, log lines on stdout,
// a progress bar on stderr when it is a terminal, and Ctrl-C as the Cancel button.
// While it is installed, the first Ctrl-C only sets Interrupted (and cancels the
// operation that runs, at its next checkpoint), so that the command saves what it
// did; a second Ctrl-C ends the program at once.
#pragma once

#include <csignal>
#include <cstdio>

#include "platform/frontend.h"

namespace karven {

class TTerminalFrontEnd : public TFrontEnd {
 public:
  // `out` receives the log pane's lines, `err` the messages and the progress bar.
  explicit TTerminalFrontEnd(std::FILE* out = stdout, std::FILE* err = stderr);
  ~TTerminalFrontEnd() override;

  // Each box is one line "CAPTION: TEXT"; a question is answered Yes, since the
  // command line already said what to do.
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  std::unique_ptr<TProgress> CreateProgress() override;
  void ClearMemo() override {}  // a terminal keeps what it printed
  void AddToMemo(const std::string& line) override;
  // "karven-cli: TEXT" on stderr.
  void Notice(const std::string& text) override;
  // Presses Cancel of the live progress window once Ctrl-C has been typed.
  void ProcessMessages() override;

  // True once Ctrl-C was typed while this front end was installed.
  static bool Interrupted();

 private:
  friend class TTerminalProgress;
  std::FILE* FOut;
  std::FILE* FErr;
  bool FBar;  // stderr is a terminal
  class TTerminalProgress* FLiveProgress = nullptr;
  TFrontEnd* FPrevious = nullptr;
  void (*FPreviousInterrupt)(int) = SIG_DFL;
};

}  // namespace karven
