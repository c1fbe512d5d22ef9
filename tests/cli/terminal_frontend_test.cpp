// The terminal front end: boxes as stderr lines, the log on stdout, the bar only on a terminal.
#include "cli/terminal_frontend.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace karven {
namespace {

// A temporary stream whose contents a test can read back.
struct TCapture {
  std::FILE* File = std::tmpfile();
  ~TCapture() { std::fclose(File); }
  std::string Text() {
    std::fflush(File);
    std::rewind(File);
    std::string text;
    for (int c; (c = std::fgetc(File)) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

// Runs a progress window through many items, as a long operation does.
void RunProgress(TFrontEnd& frontEnd, bool& cancel, int items) {
  auto progress = frontEnd.CreateProgress();
  progress->SetCancelFlag(&cancel);
  progress->Show();
  progress->SetCaption("Searching");
  progress->SetMax(items);
  for (int i = 0; i < items && !cancel; ++i) {
    progress->SetAction("/data/structures/x" + std::to_string(i) + ".cif");
    if (i % 20 == 0) {
      progress->SetPosition(i);
      frontEnd.ProcessMessages();
    }
  }
}

TEST(TerminalFrontEnd, BoxesAreCaptionLinesOnStderrAndQuestionsAreAnsweredYes) {
  TCapture out, err;
  TTerminalFrontEnd frontEnd(out.File, err.File);
  EXPECT_EQ(&FrontEnd(), &frontEnd);
  EXPECT_EQ(frontEnd.MessageBox("Cannot find the index file: /x.dat", "Error", TMsgIcon::Error,
                                TMsgButtons::Ok),
            TMsgResult::Ok);
  EXPECT_TRUE(AskQuestion("Remove it?"));
  frontEnd.AddToMemo("/data/a.cif");
  EXPECT_EQ(err.Text(), "Error: Cannot find the index file: /x.dat\nQuestion: Remove it?\n");
  EXPECT_EQ(out.Text(), "/data/a.cif\n");
}

TEST(TerminalFrontEnd, DrawsTheProgressBarOnlyOnATerminal) {
  TCapture out, notTerminal;
  {
    TTerminalFrontEnd frontEnd(out.File, notTerminal.File);
    bool cancel = false;
    RunProgress(frontEnd, cancel, 100);
  }
  EXPECT_EQ(notTerminal.Text(), "");

  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "no pseudo-terminal here (is /dev/pts mounted?)";
  std::FILE* terminal = ::fdopen(slave, "w");
  {
    TTerminalFrontEnd frontEnd(out.File, terminal);
    bool cancel = false;
    RunProgress(frontEnd, cancel, 100);
  }
  std::fclose(terminal);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  ::close(master);
  EXPECT_NE(shown.find("Searching ["), std::string::npos) << shown;
  EXPECT_NE(shown.find("x0.cif"), std::string::npos) << shown;
}

TEST(TerminalFrontEnd, CtrlCDuringAnOperationPressesCancel) {
  TCapture out, err;
  TTerminalFrontEnd frontEnd(out.File, err.File);
  bool cancel = false;
  auto progress = frontEnd.CreateProgress();
  progress->SetCancelFlag(&cancel);
  std::raise(SIGINT);    // handled while the operation runs: the process goes on
  EXPECT_FALSE(cancel);  // seen at the next checkpoint, not before
  frontEnd.ProcessMessages();
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(TTerminalFrontEnd::Interrupted());
}

// Between operations too, as while a command saves: the first Ctrl-C is only noted,
// so that the command can save what it did; the second ends the program at once.
TEST(TerminalFrontEnd, ACtrlCOutsideAnOperationIsNotedAndASecondEndsTheProgram) {
  const auto twice = [] {
    TCapture out, err;
    TTerminalFrontEnd frontEnd(out.File, err.File);
    std::raise(SIGINT);
    if (!TTerminalFrontEnd::Interrupted()) std::_Exit(1);
    std::raise(SIGINT);
    std::_Exit(2);  // not reached
  };
  EXPECT_EXIT(twice(), ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace karven
