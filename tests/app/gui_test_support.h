// Helpers for driving modal windows in GUI tests.
#pragma once

#include <QWidget>
#include <functional>

namespace karven::test {

// Calls `act` with the modal window as soon as one shows (polling the event loop that
// its exec() runs), so a test can look at it and close it. A failure when none shows
// within `timeoutMs`.
void WhenModalShows(std::function<void(QWidget*)> act, int timeoutMs = 5000);

}  // namespace karven::test
