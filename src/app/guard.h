// The guard every event handler runs in, so that no exception crosses Qt's event loop.
#pragma once

#include <exception>
#include <utility>

namespace karven {

// The application's standard error box: caption "KARVEN", the error's text, an OK button.
void ShowExceptionBox(const std::exception& error);
void ShowExceptionBox(const char* text);

// Runs `handler`; an exception that escapes it ends the command and shows the standard
// error box, and the program goes on.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& error) {
    ShowExceptionBox(error);
  } catch (...) {
    ShowExceptionBox("Unknown error.");
  }
}

}  // namespace karven
