// A stand-in for the XP viewer in the hand-over tests: a plain Xlib window of XP's
// class that records the characters it is typed.
//
// Before its window exists it writes its first argument, its working folder and its
// process id, one a line, to $KARVEN_XP_RECORD.args; every character it then receives
// is appended to $KARVEN_XP_RECORD at once (Return as a line feed). It ends once it
// has received "proj\n", the last of XP's commands, or after 10 s. With
// $KARVEN_XP_WINDOW_DELAY_MS it waits that long before making its window, as a slow XP
// would.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr auto Lifetime = std::chrono::seconds(10);
constexpr const char* LastCommand = "proj\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Writes `text` to `path` through a temporary file, so that a reader sees all or nothing.
bool WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = std::getenv("KARVEN_XP_RECORD");
  if (record == nullptr || *record == '\0') {
    std::fprintf(stderr, "xp_recorder: KARVEN_XP_RECORD is not set\n");
    return 2;
  }
  char folder[4096];
  if (::getcwd(folder, sizeof folder) == nullptr) return 2;
  const std::string arguments = std::string(argc > 1 ? argv[1] : "") + "\n" + folder + "\n" +
                                std::to_string(::getpid()) + "\n";
  if (!WriteWhole(std::string(record) + ".args", arguments)) return 2;
  std::FILE* out = std::fopen(record, "ab");
  if (out == nullptr) return 2;

  if (const char* delay = std::getenv("KARVEN_XP_WINDOW_DELAY_MS"))
    ::usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "xp_recorder: cannot open the display\n");
    return 3;
  }
  const int screen = DefaultScreen(display);
  // Key presses are selected as the window is made, so none sent after it exists is lost.
  XSetWindowAttributes attributes{};
  attributes.event_mask = KeyPressMask;
  attributes.background_pixel = WhitePixel(display, screen);
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 10, 10, 320, 200, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
  char name[] = "xp", windowClass[] = "XRAYFWClass";
  XClassHint hint{name, windowClass};
  XSetClassHint(display, window, &hint);
  XStoreName(display, window, "XP recorder");
  XMapWindow(display, window);
  XFlush(display);

  std::string received;
  const auto end = std::chrono::steady_clock::now() + Lifetime;
  while (!EndsWith(received, LastCommand)) {
    if (XPending(display) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      ::poll(&connection, 1, static_cast<int>(left.count()));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != KeyPress) continue;
    char text[16];
    KeySym keysym = NoSymbol;
    const int length = XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
    const std::string typed = keysym == XK_Return ? std::string("\n") : std::string(text, length);
    received += typed;
    std::fwrite(typed.data(), 1, typed.size(), out);
    std::fflush(out);
  }
  std::fclose(out);
  XCloseDisplay(display);
  return 0;
}
