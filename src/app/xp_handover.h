// Handing the current file over to the external XP structure viewer, over X11.
#pragma once

#include <string>

// Xlib's display, declared here so that this header brings in none of Xlib's macros
// (None, Bool, KeyPress, ...), which clash with Qt's names.
struct _XDisplay;

namespace karven {

using TXDisplay = ::_XDisplay;
using TXWindow = unsigned long;  // Xlib's Window, an XID

// The WM_CLASS class of the XP viewer's main window.
inline constexpr const char* XpWindowClass = "XRAYFWClass";
// The commands typed into XP after the hand-over, in order.
inline constexpr const char* XpCommands[] = {"fmol/n\n", "uniq\n", "mpln/n\n", "proj\n"};
// How long to wait between looks for XP's window, and how many times at most.
inline constexpr int XpWindowPollPause = 100;  // ms
inline constexpr int XpWindowPolls = 20;

// Starts "xp" from the search path on `currentFile` (its name part as the one argument,
// its folder as working folder), without waiting for it. "Cannot launch XP..." and
// false when it cannot be found or started. On an X11 session it then waits for a
// window of XpWindowClass, letting the GUI's events through meanwhile, types the
// XpCommands into it and shows it maximised; when none appears in time, or on any
// other session, it stops silently. True when XP was started.
bool LaunchXp(const std::string& currentFile);

// The top-level window whose WM_CLASS class is `windowClass`, the top-most of them,
// or 0 when there is none. Under a reparenting window manager the client window is
// found inside its frame.
TXWindow FindWindowOfClass(TXDisplay* display, const std::string& windowClass);

// Sends `window` a synthetic key press and release for every character of `text`, in
// order ('\n' as the Return key), with the Shift state that the keyboard map needs
// for it, and does not wait for the window to handle them. A character that no key
// of the keyboard map produces is left out.
void PostChars(TXDisplay* display, TXWindow window, const std::string& text);

// Maps and raises `window` and asks the window manager to maximise it; without a
// window manager that understands the request, sizes it to the screen itself.
void ShowMaximised(TXDisplay* display, TXWindow window);

}  // namespace karven
