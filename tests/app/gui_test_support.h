// Helpers for driving modal windows in GUI tests.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>

namespace karven {
class TdlgProgress;
}

namespace karven::test {

// Calls `act` with the modal window as soon as one shows (polling the event loop that
// its exec() runs), so a test can look at it and close it. A failure when none shows
// within `timeoutMs`.
void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs = 30000);

// What a message box showed.
struct TShownBox {
  QString Caption, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
};

// Records the next message box in `shown` and presses `press` on it.
void WhenBoxShows(TShownBox& shown, QMessageBox::StandardButton press);

// Clicks the progress window's Cancel as the window system hands a click over: to the
// window first, so that a modal dialog blocking the window would swallow the click.
void ClickCancelThroughTheWindow(TdlgProgress& progress);

// The visible progress window of the Qt front end, or nullptr.
TdlgProgress* LiveProgressWindow();

}  // namespace karven::test
