// The busy rule: while any progress window is alive, input to every other window is ignored.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace karven {

// A progress window disables only the windows registered with it, and its Cancel
// enables them again while the operation is still finishing. That alone would let
// a click queued on an enabled window start a second command in the middle of the
// first, so while the count of live progress windows is above zero an
// application-wide filter drops user input to every window except the progress
// windows themselves and the windows that opened during the operation (its message
// boxes, which must stay answerable). Nested progress windows are counted; input
// comes back when the last one is freed.
class TBusyFilter : public QObject {
  Q_OBJECT

 public:
  // Called by every progress window from its construction and its destruction.
  static void ProgressCreated(QWidget* progress);
  static void ProgressDestroyed(QWidget* progress);
  // How many progress windows are alive.
  static int ProgressCount();

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  bool MayReceiveInput(QObject* receiver) const;
  bool IsExempt(const QWidget* window) const;

  std::vector<QWidget*> FProgressWindows;
  // Top-level windows shown while busy; QPointer because they may go at any time.
  std::vector<QPointer<QWidget>> FShownWhileBusy;
};

}  // namespace karven
