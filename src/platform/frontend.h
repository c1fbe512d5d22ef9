// The one interface through which the core shows and asks things: message boxes,
// progress windows, the log pane and letting pending events through.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace karven {

enum class TMsgIcon { None, Error, Warning, Information, Question };
enum class TMsgButtons { Ok, YesNo };
enum class TMsgResult { Ok, Yes, No };

// A window that a progress window disables while it shows. Opaque to the core:
// the GUI passes its widgets, the terminal front end has none (nullptr).
using TWindowHandle = void*;

// One progress window, alive for exactly one long operation. Destroying it is
// the protocol's "free": it re-enables the windows still registered.
class TProgress {
 public:
  virtual ~TProgress() = default;

  // The operation's own flag; Cancel sets it to true. Without one, Cancel only
  // re-enables the registered windows.
  virtual void SetCancelFlag(bool* flag) = 0;
  virtual void RegisterWindow(TWindowHandle window) = 0;
  // Shows the window, which disables every registered window.
  virtual void Show() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetMax(std::int64_t max) = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  // Called for every item of a long loop, so it must cost almost nothing:
  // implementations keep the text and shorten/paint it at most every few ms.
  virtual void SetAction(const std::string& text) = 0;
};

class TFrontEnd {
 public:
  virtual ~TFrontEnd() = default;

  virtual TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                                TMsgButtons buttons) = 0;
  virtual std::unique_ptr<TProgress> CreateProgress() = 0;
  virtual void ClearMemo() = 0;
  virtual void AddToMemo(const std::string& line) = 0;
  // Appends many lines in order, so that a pane can lay itself out once for all.
  virtual void AddLinesToMemo(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) AddToMemo(line);
  }
  // A short note about a wait or a detour that needs no answer ("waiting for another
  // KARVEN process..."). The terminal prints it on stderr; windows show it elsewhere.
  virtual void Notice(const std::string& text) { static_cast<void>(text); }
  // Lets pending window events (a Cancel click among them) run.
  virtual void ProcessMessages() = 0;
};

// The front end installed by the running program (GUI, CLI or a test fixture).
// Throws std::logic_error when none is installed: that is a programming error.
TFrontEnd& FrontEnd();
// Installs `frontEnd` (not owned) and returns the previous one; nullptr uninstalls.
TFrontEnd* SetFrontEnd(TFrontEnd* frontEnd);

// Installs `frontEnd` (not owned) for the calling thread alone and returns the one it
// had; nullptr goes back to the program's. FrontEnd() on that thread gives it.
TFrontEnd* SetThreadFrontEnd(TFrontEnd* frontEnd);

// A progress window that shows nothing: for work with no window to show it on.
class TSilentProgress : public TProgress {
 public:
  void SetCancelFlag(bool*) override {}
  void RegisterWindow(TWindowHandle) override {}
  void Show() override {}
  void SetCaption(const std::string&) override {}
  void SetMax(std::int64_t) override {}
  void SetPosition(std::int64_t) override {}
  void SetAction(const std::string&) override {}
};

// A front end for work done on another thread than the windows': it keeps the log
// lines, notices and boxes in their order, and Replay shows them later on the program's
// front end. A box is answered at once (Ok, or No to a question) and shown at Replay;
// its progress windows show nothing.
class TDeferredFrontEnd : public TFrontEnd {
 public:
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  std::unique_ptr<TProgress> CreateProgress() override;
  void ClearMemo() override;
  void AddToMemo(const std::string& line) override;
  void Notice(const std::string& text) override;
  void ProcessMessages() override {}

  // Shows what was kept on `target`, in order, and forgets it.
  void Replay(TFrontEnd& target);
  bool Empty() const { return FCalls.empty(); }

 private:
  enum class TKind { Box, ClearMemo, Memo, Notice };
  struct TCall {
    TKind Kind;
    std::string Text, Caption;
    TMsgIcon Icon = TMsgIcon::None;
    TMsgButtons Buttons = TMsgButtons::Ok;
  };
  std::vector<TCall> FCalls;
};

// The start of a long operation's progress window: made with the operation's cancel
// flag, `window` registered, shown, and given its first caption.
std::unique_ptr<TProgress> OpenProgress(bool* cancelFlag, TWindowHandle window,
                                        const std::string& caption);

// The application's title, caption of the end-of-data box and of the error box.
inline constexpr const char* ApplicationTitle = "KARVEN";

// The messages about single files of a long operation (an update over thousands of
// files). While one is alive and a TMessageFile names the file at hand, the boxes of
// ShowError and ShowErrorNoIcon become log lines naming that file, and are counted, so
// that the operation goes on instead of waiting for an OK per odd file (a box hidden
// behind the progress window, at that). With no file named, and outside such an
// operation, a box stays a box. The innermost of nested ones takes the messages.
class TFileMessages {
 public:
  using TLog = std::function<void(const std::string& line)>;
  // `log` takes each line; without one the lines go to the log pane.
  explicit TFileMessages(TLog log = {});
  ~TFileMessages();
  TFileMessages(const TFileMessages&) = delete;
  TFileMessages& operator=(const TFileMessages&) = delete;

  // Messages logged so far.
  std::int64_t Count() const { return FCount.load(); }

  // The live one that takes messages, or nullptr.
  static TFileMessages* Current();
  // Logs `text` (its lines joined by blanks) followed by the named file's path, unless
  // the text names it already; false, and nothing logged, when no file is named.
  bool Log(const std::string& text);

 private:
  TLog FLog;
  TFileMessages* FOuter;
  std::atomic<std::int64_t> FCount{0};  // reading threads log too
};

// Names the file that the messages shown on this thread while it lives are about,
// for the live TFileMessages (if there is none, it does nothing); the name before it
// comes back at its end. Each thread that reads files names its own.
class TMessageFile {
 public:
  explicit TMessageFile(const std::string& path);
  ~TMessageFile();
  TMessageFile(const TMessageFile&) = delete;
  TMessageFile& operator=(const TMessageFile&) = delete;

 private:
  bool FNamed;
  std::string FPrevious;
};

// Shorthands for the boxes every part of the system shows. The two error boxes are log
// lines instead inside a long operation that names its file (TFileMessages).
void ShowError(const std::string& text);        // caption "Error", error icon, OK
void ShowErrorNoIcon(const std::string& text);  // caption "Error", no icon, OK
bool AskQuestion(const std::string& text);      // caption "Question", Yes/No; true on Yes

}  // namespace karven
