// TQtFrontEnd: the core's message boxes, progress windows and log pane as Qt windows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/frontend.h"

namespace karven {

// Where the log pane's lines go: the main window's text pane.
class TMemoTarget {
 public:
  virtual void ClearMemo() = 0;
  virtual void AddToMemo(const std::string& text) = 0;
  virtual void AddLinesToMemo(const std::vector<std::string>& lines) = 0;

 protected:
  ~TMemoTarget() = default;
};

class TQtFrontEnd : public TFrontEnd {
 public:
  // Installs itself as the core's front end for its lifetime. Needs the QApplication.
  TQtFrontEnd();
  ~TQtFrontEnd() override;
  TQtFrontEnd(const TQtFrontEnd&) = delete;
  TQtFrontEnd& operator=(const TQtFrontEnd&) = delete;

  // The Qt front end alive, or nullptr.
  static TQtFrontEnd* Instance() { return FInstance; }

  // Modal box over the active window; returns the button pressed.
  TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override;
  // A new TdlgProgress behind the core's progress protocol.
  std::unique_ptr<TProgress> CreateProgress() override;
  // The log pane; lines given before a target is set (none are, the main window sets
  // itself first) go nowhere.
  void ClearMemo() override;
  void AddToMemo(const std::string& line) override;
  void AddLinesToMemo(const std::vector<std::string>& lines) override;
  void ProcessMessages() override;

  void SetMemoTarget(TMemoTarget* target) { FMemoTarget = target; }
  TMemoTarget* MemoTarget() const { return FMemoTarget; }

 private:
  static inline TQtFrontEnd* FInstance = nullptr;
  TFrontEnd* FPrevious = nullptr;
  TMemoTarget* FMemoTarget = nullptr;
};

}  // namespace karven
