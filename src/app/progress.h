// TdlgProgress: the small always-on-top window that a long operation shows.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace karven {

class TdlgProgress : public QDialog {
  Q_OBJECT

 public:
  // Without owner: no cancel flag, no registered windows.
  TdlgProgress();
  // Enables every window still registered and brings it to the front.
  ~TdlgProgress() override;

  // The running operation's flag, set to true by Cancel; nullptr for none.
  void SetCancelFlag(bool* flag) { FCancelFlag = flag; }
  // A window to disable while this one shows (not owned; it may go first).
  void RegisterWindow(QWidget* window);

  // Keeps `text` for stAction. A long loop calls this for every item, and may reach
  // a checkpoint every few microseconds, so the text is shortened and painted only
  // when ActionRepaintInterval has passed since the last painting: here, or at the
  // first checkpoint (SetPosition) after that.
  void SetAction(const std::string& text);
  // Shortens and paints the kept action text now, if it changed.
  void FlushAction();
  // The same once ActionRepaintInterval has passed since the last painting.
  void FlushActionWhenDue();

  // The bar's maximum and position; counts beyond the bar's int range are scaled.
  void SetMax(std::int64_t max);
  void SetPosition(std::int64_t position);

  // Disables every registered window.
  void FormShow();

  // Width that the action text must fit, in pixels.
  static constexpr int ActionWidth = 390;
  // At most about 30 paintings of the action text a second, in milliseconds.
  static constexpr int ActionRepaintInterval = 33;

  QProgressBar* pbBar;
  QLabel* stAction;
  QPushButton* bbCancel;

 public slots:
  // Sets the cancel flag if there is one; enables every registered window and brings
  // it to the front, in list order; empties the list.
  void bbCancelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape acts as the Cancel button; the window stays until the operation frees it.
  void reject() override;

 private:
  void EnableRegisteredWindows();

  bool* FCancelFlag = nullptr;
  std::vector<QPointer<QWidget>> FWindows;
  std::string FAction;  // the latest text given to SetAction
  bool FActionDirty = false;
  QElapsedTimer FSinceActionPaint;
  std::int64_t FMax = 100;
  std::int64_t FBarScale = 1;  // items per bar step when the maximum exceeds an int
};

}  // namespace karven
