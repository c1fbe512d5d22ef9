// The program's start: the application, the Qt front end and the main window.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/guard.h"
#include "app/main_window.h"
#include "app/moldraw.h"
#include "app/qt_frontend.h"
#include "platform/frontend.h"
#include "version.h"

namespace {

// The session's end (SIGTERM, SIGHUP; Ctrl-C in a terminal) ends the program as Exit
// does, so that the windows remember what they hold; a second such signal ends it at
// once. The handler only writes a byte, which wakes the event loop.
int EndPipe[2] = {-1, -1};
bool EndAsked = false;

extern "C" void OnEndSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(EndPipe[1], &byte, 1);
}

void QuitOnEndSignals() {
  if (::pipe2(EndPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // ended by the signal, as before
  auto* notifier = new QSocketNotifier(EndPipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [] {
    char byte = 0;
    while (::read(EndPipe[0], &byte, 1) > 0) {
    }
    // During the start (a long "/update") there is no main loop to end yet. Exit also
    // ends the loop of an open box or dialog, such as the box that reports the
    // start's update, which would otherwise wait for an answer that no one gives.
    EndAsked = true;
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(karven::ApplicationTitle);
  QApplication::setApplicationDisplayName(karven::ApplicationTitle);
  // The desktop matches the window to its entry and icon by this name.
  QGuiApplication::setDesktopFileName(KARVEN_APP_ID);
  karven::TQtFrontEnd frontEnd;
  QuitOnEndSignals();

  std::unique_ptr<karven::TdlgMain> mainWindow;
  std::unique_ptr<karven::TdlgMolDraw> molDraw;
  try {
    // QApplication has taken its own options (-platform, -style, ...) out of argv.
    mainWindow =
        std::make_unique<karven::TdlgMain>(std::vector<std::string>(argv + 1, argv + argc));
    // The molecule window, created hidden; it goes before the main window, whose
    // picture it shows.
    molDraw = karven::CreateMolDrawWindow();
  } catch (const std::exception& error) {
    karven::ShowExceptionBox(error);
    return 1;
  } catch (...) {
    karven::ShowExceptionBox("Unknown error.");
    return 1;
  }
  if (EndAsked) return 0;
  mainWindow->show();
  return application.exec();
}
