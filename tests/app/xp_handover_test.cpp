// The hand-over to XP on a real X server (Xvfb): a stand-in viewer started from the
// search path receives the commands, windows are found by class and keys survive the
// trip through the server. The tests that need X11 skip on any other platform.
#include "app/xp_handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"
#include "workspace/workspace.h"

// Xlib last: its macros (None, Bool, Status, ...) clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace karven {
namespace {

namespace fs = std::filesystem;

// How long a test waits for the stand-in to show or to receive something.
constexpr int PatienceMs = 5000;

std::string AllCommands() {
  std::string commands;
  for (const char* command : XpCommands) commands += command;
  return commands;
}

// What the hand-over counts as an X11 session.
bool OnX11() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return QGuiApplication::platformName() == "xcb" && x11 != nullptr && x11->display() != nullptr;
}

// Whether the root window has the property `name` (Qt makes every atom it knows of,
// so the atom itself proves nothing).
bool RootHasProperty(Display* display, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, name, False), 0, 1,
                     False, AnyPropertyType, &type, &format, &count, &remaining, &data);
  if (data != nullptr) XFree(data);
  return type != 0;
}

// A connection of the test's own to the X server, beside Qt's.
struct TConnection {
  TConnection() : Display(XOpenDisplay(nullptr)) {}
  ~TConnection() {
    if (Display != nullptr) XCloseDisplay(Display);
  }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // A top-level window (or a child of `parent`) of class `windowClass`, not mapped.
  Window Create(const char* windowClass, Window parent = 0) {
    const Window window = XCreateSimpleWindow(
        Display, parent != 0 ? parent : DefaultRootWindow(Display), 0, 0, 100, 80, 0, 0, 0);
    std::string name = "test", ofClass = windowClass;
    XClassHint hint{name.data(), ofClass.data()};
    XSetClassHint(Display, window, &hint);
    XSync(Display, False);
    return window;
  }

  ::Display* Display;
};

class XpHandoverTest : public ::testing::Test {
 protected:
  XpHandoverTest() {
    // Only the folder of the stand-in may offer an "xp".
    env.Set("PATH", "/usr/bin:/bin");
    env.Set("SXTL", nullptr);
    env.Set("KARVEN_XP_RECORD", nullptr);
    test::WriteFile(file, "TITL cell one\nCELL 0.71073 5.1 6.2 7.3 90 90 90\nEND\n");
  }

  ~XpHandoverTest() override {
    // Ends the stand-ins that are still waiting for keys, and only those: children
    // of this process, named by the pid each wrote down as it started.
    for (const std::string& record : records) {
      const std::vector<std::string> args = SplitLines(test::ReadFileIfThere(record + ".args"));
      if (args.size() == 3 && ParentOf(args[2]) == ::getpid()) ::kill(std::stoi(args[2]), SIGTERM);
    }
    // The next test must not find their windows.
    if (OnX11()) {
      TConnection x;
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return x.Display == nullptr || FindWindowOfClass(x.Display, XpWindowClass) == 0; },
          PatienceMs))
          << "an XP window is left over";
    }
  }

  // As the program's start does it: "SXTL" names a folder holding xp (the stand-in),
  // which goes onto the search path.
  void InstallXp() {
    fs::create_directories(xpFolder);
    fs::create_symlink(ProgramFolder() + "xp_recorder", xpFolder + "/xp");
    env.Set("SXTL", xpFolder.c_str());
    ASSERT_TRUE(TWorkspace().SetUpXpViewer());
  }

  // Where the next stand-in to start records what it receives.
  std::string RecordTo(const std::string& name) {
    records.push_back(env.Root() + name);
    env.Set("KARVEN_XP_RECORD", records.back().c_str());
    return records.back();
  }

  static pid_t ParentOf(const std::string& pid) {
    const std::string stat = test::ReadFileIfThere("/proc/" + pid + "/stat");
    const std::size_t end = stat.rfind(')');  // the name before it may hold anything
    if (end == std::string::npos) return -1;
    std::istringstream rest(stat.substr(end + 1));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
  }

  test::TTempEnvironment env;
  test::TRecordingFrontEnd frontEnd;
  const std::string xpFolder = env.Root() + "sxtl";
  // A name with a space: it must reach XP as one argument.
  const std::string file = env.Root() + "structures/cell one.res";
  std::vector<std::string> records;
};

TEST_F(XpHandoverTest, TheStartedXpGetsTheFileAndTheCommandsInOrder) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 session (run under Xvfb)";
  InstallXp();
  const std::string record = RecordTo("record");

  ASSERT_TRUE(LaunchXp(file));
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return test::ReadFileIfThere(record) == AllCommands(); }, PatienceMs))
      << "received: " << test::ReadFileIfThere(record);
  const std::vector<std::string> args = SplitLines(test::ReadFileIfThere(record + ".args"));
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "cell one.res");
  EXPECT_EQ(args[1], fs::canonical(env.Root() + "structures").string());
}

TEST_F(XpHandoverTest, AnXpWindowAlreadyOpenGetsTheCommands) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 session (run under Xvfb)";
  InstallXp();
  TConnection x;
  ASSERT_NE(x.Display, nullptr);
  const std::string open = RecordTo("open");
  ASSERT_TRUE(StartProgramDetached(xpFolder + "/xp", {"earlier.res"}, env.Root()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return FindWindowOfClass(x.Display, XpWindowClass) != 0; },
                              PatienceMs));
  const std::string started = RecordTo("started");
  // The new XP's window comes late, so that the hand-over, which looks at once, meets
  // only the open one however busy the machine is.
  env.Set("KARVEN_XP_WINDOW_DELAY_MS", "1500");

  ASSERT_TRUE(LaunchXp(file));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return test::ReadFileIfThere(open) == AllCommands(); }, PatienceMs))
      << "received: " << test::ReadFileIfThere(open);
  // The new XP runs all the same, on the new file, and is typed nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(started + ".args"); }, PatienceMs));
  EXPECT_EQ(SplitLines(test::ReadFileIfThere(started + ".args")).front(), "cell one.res");
  QTest::qWait(200);
  EXPECT_EQ(test::ReadFileIfThere(started), "");
}

TEST_F(XpHandoverTest, WithoutAnXpWindowItStopsSilentlyAfterTwoSecondsAndTheGuiRuns) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 session (run under Xvfb)";
  // An xp that starts fine and shows no window.
  test::WriteFile(xpFolder + "/xp", "#!/bin/sh\nexit 0\n");
  ::chmod((xpFolder + "/xp").c_str(), 0755);
  env.Set("PATH", ("/usr/bin:/bin:" + xpFolder).c_str());
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  QElapsedTimer clock;
  clock.start();

  EXPECT_TRUE(LaunchXp(file));
  const qint64 waited = clock.elapsed();
  EXPECT_TRUE(frontEnd.Messages.empty());
  EXPECT_GE(waited, XpWindowPolls * XpWindowPollPause - 50);
  EXPECT_LT(waited, 2 * XpWindowPolls * XpWindowPollPause);
  EXPECT_GE(ticks, 10) << "the GUI's events did not run while it looked for the window";
}

TEST_F(XpHandoverTest, AnXpThatCannotStartShowsTheMessage) {
  const std::string garbage = env.Root() + "bad/xp";
  test::WriteFile(garbage, "neither a script nor a binary\n");
  ::chmod(garbage.c_str(), 0755);
  const struct {
    const char* Case;
    std::string Path;  // the search path
    std::string File;  // the current file
  } cases[] = {
      {"no xp on the search path", "/usr/bin:/bin", file},
      {"xp is no program", "/usr/bin:/bin:" + env.Root() + "bad", file},
      {"the file's folder is gone", "/usr/bin:/bin:" + xpFolder, env.Root() + "gone/x.res"},
  };
  fs::create_directories(xpFolder);
  fs::create_symlink(ProgramFolder() + "xp_recorder", xpFolder + "/xp");
  for (const auto& run : cases) {
    env.Set("PATH", run.Path.c_str());
    frontEnd.Messages.clear();
    EXPECT_FALSE(LaunchXp(run.File)) << run.Case;
    ASSERT_EQ(frontEnd.Messages.size(), 1u) << run.Case;
    EXPECT_EQ(frontEnd.Messages[0].Text, "Cannot launch XP...") << run.Case;
    EXPECT_EQ(frontEnd.Messages[0].Caption, "Error");
    EXPECT_EQ(frontEnd.Messages[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(frontEnd.Messages[0].Buttons, TMsgButtons::Ok);
  }
}

TEST_F(XpHandoverTest, PostedCharactersArriveAsTyped) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 session (run under Xvfb)";
  TConnection x;
  ASSERT_NE(x.Display, nullptr);
  const Window window = x.Create(XpWindowClass);
  XSelectInput(x.Display, window, KeyPressMask | KeyReleaseMask);
  // XP's commands, and characters that need Shift on every layout.
  const std::string text = AllCommands() + "FMOL/N?";

  PostChars(x.Display, window, text);
  XSync(x.Display, False);
  std::string typed;
  std::vector<unsigned int> pressed, released;
  while (XPending(x.Display) > 0) {
    XEvent event;
    XNextEvent(x.Display, &event);
    if (event.type == KeyRelease) released.push_back(event.xkey.keycode);
    if (event.type != KeyPress) continue;
    pressed.push_back(event.xkey.keycode);
    char chars[8];
    KeySym keysym = 0;
    const int length = XLookupString(&event.xkey, chars, sizeof chars, &keysym, nullptr);
    typed += keysym == XK_Return ? std::string("\n") : std::string(chars, length);
  }
  EXPECT_EQ(typed, text);
  EXPECT_EQ(released, pressed) << "every key is let go again";
  XDestroyWindow(x.Display, window);
}

TEST_F(XpHandoverTest, TheTopMostWindowOfTheClassIsFoundAlsoInsideAFrame) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 session (run under Xvfb)";
  TConnection x;
  ASSERT_NE(x.Display, nullptr);
  EXPECT_EQ(FindWindowOfClass(x.Display, XpWindowClass), 0u);
  x.Create("SomethingElse");
  EXPECT_EQ(FindWindowOfClass(x.Display, XpWindowClass), 0u);
  // As a reparenting window manager leaves it: the client inside a frame of its own.
  const Window frame = x.Create("Frame");
  const Window framed = x.Create(XpWindowClass, frame);
  EXPECT_EQ(FindWindowOfClass(x.Display, XpWindowClass), framed);
  // A window made later lies above; raising the frame brings the framed one back up.
  const Window later = x.Create(XpWindowClass);
  EXPECT_EQ(FindWindowOfClass(x.Display, XpWindowClass), later);
  XRaiseWindow(x.Display, frame);
  XSync(x.Display, False);
  EXPECT_EQ(FindWindowOfClass(x.Display, XpWindowClass), framed);
  XDestroyWindow(x.Display, frame);
  XDestroyWindow(x.Display, later);
  XSync(x.Display, False);
  EXPECT_EQ(FindWindowOfClass(x.Display, XpWindowClass), 0u);
}

TEST_F(XpHandoverTest, WithoutAWindowManagerMaximisingFillsTheScreen) {
  if (!OnX11()) GTEST_SKIP() << "needs an X11 session (run under Xvfb)";
  TConnection x;
  ASSERT_NE(x.Display, nullptr);
  if (RootHasProperty(x.Display, "_NET_SUPPORTING_WM_CHECK"))
    GTEST_SKIP() << "a window manager may run here; this checks the bare server";
  const Window window = x.Create(XpWindowClass);
  XMoveWindow(x.Display, window, 30, 40);

  ShowMaximised(x.Display, window);
  XSync(x.Display, False);
  XWindowAttributes shown{};
  ASSERT_NE(XGetWindowAttributes(x.Display, window, &shown), 0);
  EXPECT_EQ(shown.map_state, IsViewable);
  EXPECT_EQ(shown.x, 0);
  EXPECT_EQ(shown.y, 0);
  EXPECT_EQ(shown.width, DisplayWidth(x.Display, DefaultScreen(x.Display)));
  EXPECT_EQ(shown.height, DisplayHeight(x.Display, DefaultScreen(x.Display)));
  XDestroyWindow(x.Display, window);
}

}  // namespace
}  // namespace karven
