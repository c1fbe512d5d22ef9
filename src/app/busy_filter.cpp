// The busy rule's application-wide event filter.
#include "app/busy_filter.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <memory>

namespace karven {

namespace {
// Exists only while a progress window is alive, so that an idle program pays nothing.
std::unique_ptr<TBusyFilter> Filter;
}  // namespace

void TBusyFilter::ProgressCreated(QWidget* progress) {
  if (!Filter) {
    Filter = std::make_unique<TBusyFilter>();
    QCoreApplication::instance()->installEventFilter(Filter.get());
  }
  Filter->FProgressWindows.push_back(progress);
}

void TBusyFilter::ProgressDestroyed(QWidget* progress) {
  if (!Filter) return;
  auto& windows = Filter->FProgressWindows;
  windows.erase(std::remove(windows.begin(), windows.end(), progress), windows.end());
  if (windows.empty()) {
    if (QCoreApplication* application = QCoreApplication::instance())
      application->removeEventFilter(Filter.get());
    Filter.reset();
  }
}

int TBusyFilter::ProgressCount() {
  return Filter ? static_cast<int>(Filter->FProgressWindows.size()) : 0;
}

bool TBusyFilter::IsExempt(const QWidget* window) const {
  if (window == nullptr) return false;
  if (std::find(FProgressWindows.begin(), FProgressWindows.end(), window) != FProgressWindows.end())
    return true;
  return std::any_of(FShownWhileBusy.begin(), FShownWhileBusy.end(),
                     [window](const QPointer<QWidget>& shown) { return shown == window; });
}

bool TBusyFilter::MayReceiveInput(QObject* receiver) const {
  if (receiver->isWidgetType()) return IsExempt(static_cast<QWidget*>(receiver)->window());
  // Shortcuts go to actions and shortcut objects, not widgets: they belong to the
  // window that has the keyboard.
  return IsExempt(QApplication::activeWindow());
}

bool TBusyFilter::eventFilter(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (widget->isWindow() && !IsExempt(widget)) {
          std::erase_if(FShownWhileBusy, [](const QPointer<QWidget>& w) { return w.isNull(); });
          FShownWhileBusy.emplace_back(widget);
        }
      }
      return false;
    case QEvent::Close:
      // The window manager's close button of a window the operation relies on.
      if (event->spontaneous() && !MayReceiveInput(receiver)) {
        event->ignore();
        return true;
      }
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
      return !MayReceiveInput(receiver);
    default:
      return false;
  }
}

}  // namespace karven
