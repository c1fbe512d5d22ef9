// Handing the current file over to the external XP structure viewer, over X11.
#include "app/xp_handover.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <array>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "platform/frontend.h"
#include "platform/process.h"

// Xlib comes last: its macros (None, Bool, Status, KeyPress, ...) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

static_assert(std::is_same_v<Window, karven::TXWindow>);
static_assert(std::is_same_v<Display, karven::TXDisplay>);

namespace karven {

namespace {

// While in scope, X errors are ignored instead of ending the program, as Xlib's
// default handler does: another client's window may go away between the moment it is
// listed and the moment it is asked about or sent to, which is no fault of ours.
class TIgnoreXErrors {
 public:
  explicit TIgnoreXErrors(Display* display)
      : FDisplay(display), FPrevious(XSetErrorHandler(Ignore)) {}
  ~TIgnoreXErrors() {
    XSync(FDisplay, False);  // the errors of the requests made in scope arrive here
    XSetErrorHandler(FPrevious);
  }
  TIgnoreXErrors(const TIgnoreXErrors&) = delete;
  TIgnoreXErrors& operator=(const TIgnoreXErrors&) = delete;

 private:
  static int Ignore(Display*, XErrorEvent*) { return 0; }
  Display* FDisplay;
  XErrorHandler FPrevious;
};

// The WM_CLASS class of `window`, "" when it has none.
std::string ClassOf(Display* display, Window window) {
  XClassHint hint{nullptr, nullptr};
  if (XGetClassHint(display, window, &hint) == 0) return {};
  std::string windowClass = hint.res_class != nullptr ? hint.res_class : "";
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return windowClass;
}

// The windows that the WINDOW-list property `name` of `window` holds, in its order;
// none when the property is not there.
std::vector<Window> WindowsIn(Display* display, Window window, const char* name) {
  const Atom property = XInternAtom(display, name, True);
  if (property == 0) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  // Up to 64 Ki windows, far more than any screen holds.
  if (XGetWindowProperty(display, window, property, 0, 1L << 16, False, XA_WINDOW, &type, &format,
                         &count, &remaining, &data) != Success)
    return {};
  std::vector<Window> windows;
  // Xlib hands 32-bit items over as longs, which is what a Window is.
  if (data != nullptr && type == XA_WINDOW && format == 32) {
    const Window* ids = reinterpret_cast<const Window*>(data);
    windows.assign(ids, ids + count);
  }
  if (data != nullptr) XFree(data);
  return windows;
}

// The children of `window`, bottom-most first.
std::vector<Window> ChildrenOf(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return {};
  std::vector<Window> windows(children, children + count);
  if (children != nullptr) XFree(children);
  return windows;
}

// Whether a window manager that follows the EWMH runs: the root's
// _NET_SUPPORTING_WM_CHECK names a window of the manager's that names itself the same
// way. The root's property outlives a manager that has quit; its window does not.
bool WindowManagerRuns(Display* display, Window root) {
  const std::vector<Window> check = WindowsIn(display, root, "_NET_SUPPORTING_WM_CHECK");
  if (check.size() != 1) return false;
  const std::vector<Window> self = WindowsIn(display, check[0], "_NET_SUPPORTING_WM_CHECK");
  return self.size() == 1 && self[0] == check[0];
}

// Sends the window manager the request `message` about `window`.
void AskWindowManager(Display* display, Window root, Window window, const char* message,
                      const std::array<long, 4>& data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// The keysym that a person types for `c`: Return for a line end; for printable ASCII
// the keysym of the same code (the Latin-1 keysyms are the character codes).
KeySym KeysymOf(char c) {
  if (c == '\n' || c == '\r') return XK_Return;
  if (c == '\t') return XK_Tab;
  const unsigned char code = static_cast<unsigned char>(c);
  return code >= 0x20 && code <= 0x7e ? code : NoSymbol;
}

// The core keyboard map, read once for a whole text.
class TKeyboardMap {
 public:
  explicit TKeyboardMap(Display* display) {
    XDisplayKeycodes(display, &FMin, &FMax);
    if (FMax >= FMin) FSymbols = XGetKeyboardMapping(display, FMin, FMax - FMin + 1, &FPerCode);
  }
  ~TKeyboardMap() {
    if (FSymbols != nullptr) XFree(FSymbols);
  }
  TKeyboardMap(const TKeyboardMap&) = delete;
  TKeyboardMap& operator=(const TKeyboardMap&) = delete;

  // Whether `keycode` gives `keysym` only with Shift held: the keysym is the second
  // of the key's first group (index 1) and not the first. A key that lists one letter
  // alone stands for its lower case unshifted and its upper case shifted.
  bool NeedsShift(KeyCode keycode, KeySym keysym) const {
    if (FSymbols == nullptr || keycode < FMin || keycode > FMax || FPerCode < 1) return false;
    const KeySym* symbols = FSymbols + (keycode - FMin) * FPerCode;
    KeySym plain = symbols[0];
    KeySym shifted = FPerCode > 1 ? symbols[1] : NoSymbol;
    if (shifted == NoSymbol) XConvertCase(symbols[0], &plain, &shifted);
    return keysym != plain && keysym == shifted;
  }

 private:
  int FMin = 0, FMax = -1, FPerCode = 0;
  KeySym* FSymbols = nullptr;
};

void SendKey(Display* display, Window window, int type, KeyCode keycode, unsigned int state) {
  XEvent event{};
  event.xkey.type = type;
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.subwindow = 0;
  event.xkey.time = CurrentTime;
  event.xkey.x = event.xkey.y = event.xkey.x_root = event.xkey.y_root = 1;
  event.xkey.state = state;
  event.xkey.keycode = keycode;
  event.xkey.same_screen = True;
  XSendEvent(display, window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
}

// Waits `ms` while the GUI's own events run, so that its windows stay responsive.
void PauseWithEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

TXWindow FindWindowOfClass(TXDisplay* display, const std::string& windowClass) {
  TIgnoreXErrors ignore(display);
  const Window root = DefaultRootWindow(display);
  auto matches = [&](Window window) { return ClassOf(display, window) == windowClass; };
  // A window manager lists the clients it manages, bottom-most first; among them the
  // client sits however deep its frame nests it.
  std::vector<Window> clients = WindowsIn(display, root, "_NET_CLIENT_LIST_STACKING");
  if (clients.empty()) clients = WindowsIn(display, root, "_NET_CLIENT_LIST");
  for (auto it = clients.rbegin(); it != clients.rend(); ++it)
    if (matches(*it)) return *it;
  // Without a manager, or for a window it does not list (one not mapped yet), the
  // root's children, top-most first, and a level below them, where a reparenting
  // manager puts the client into its frame.
  const std::vector<Window> topLevel = ChildrenOf(display, root);
  for (auto it = topLevel.rbegin(); it != topLevel.rend(); ++it) {
    if (matches(*it)) return *it;
    const std::vector<Window> inside = ChildrenOf(display, *it);
    for (auto child = inside.rbegin(); child != inside.rend(); ++child)
      if (matches(*child)) return *child;
  }
  return 0;
}

void PostChars(TXDisplay* display, TXWindow window, const std::string& text) {
  TIgnoreXErrors ignore(display);
  const TKeyboardMap keyboard(display);
  for (char c : text) {
    const KeySym keysym = KeysymOf(c);
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) continue;  // no key types it, so no key event can carry it
    const unsigned int state = keyboard.NeedsShift(keycode, keysym) ? ShiftMask : 0;
    SendKey(display, window, KeyPress, keycode, state);
    SendKey(display, window, KeyRelease, keycode, state);
  }
  XFlush(display);
}

void ShowMaximised(TXDisplay* display, TXWindow window) {
  TIgnoreXErrors ignore(display);
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return;
  const Window root = attributes.root;
  if (!WindowManagerRuns(display, root)) {
    // Nobody else would do it: the whole screen, from its corner.
    XMoveResizeWindow(display, window, 0, 0,
                      static_cast<unsigned>(WidthOfScreen(attributes.screen)),
                      static_cast<unsigned>(HeightOfScreen(attributes.screen)));
    XMapRaised(display, window);
    return;
  }
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom both[] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                       XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
  if (attributes.map_state == IsUnmapped) {
    // The manager takes the state of a window that is not mapped from its property
    // when it maps it, and ignores requests about it until then.
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(both), 2);
  } else {
    constexpr long Add = 1;          // _NET_WM_STATE_ADD
    constexpr long Application = 1;  // the request comes from an ordinary program
    AskWindowManager(display, root, window, "_NET_WM_STATE",
                     {Add, static_cast<long>(both[0]), static_cast<long>(both[1]), Application});
  }
  XMapRaised(display, window);
  AskWindowManager(display, root, window, "_NET_ACTIVE_WINDOW", {1, CurrentTime, 0, 0});
}

bool LaunchXp(const std::string& currentFile) {
  const std::filesystem::path file(currentFile);
  const std::string xp = FindExecutable("xp", SearchPathFolders());
  if (xp.empty() ||
      !StartProgramDetached(xp, {file.filename().string()}, file.parent_path().string())) {
    ShowError("Cannot launch XP...");
    return false;
  }
  // Only Qt's X11 platform counts as an X11 session: the offscreen one may also hand
  // out an X11 interface, but its windows are no part of a desktop that XP shares.
  if (qGuiApp == nullptr || QGuiApplication::platformName() != "xcb") return true;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return true;
  Window window = FindWindowOfClass(display, XpWindowClass);
  for (int poll = 0; window == 0 && poll < XpWindowPolls; ++poll) {
    PauseWithEvents(XpWindowPollPause);
    window = FindWindowOfClass(display, XpWindowClass);
  }
  if (window == 0) return true;  // XP runs, but shows no window to type into
  for (const char* command : XpCommands) PostChars(display, window, command);
  ShowMaximised(display, window);
  return true;
}

}  // namespace karven
