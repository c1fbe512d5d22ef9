// Placing windows on the screen.
#include "app/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace karven {

void CentreOnScreen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize frame = window->frameGeometry().size();
  // move() places a window's frame, not its client area.
  window->move(area.x() + (area.width() - frame.width()) / 2,
               area.y() + (area.height() - frame.height()) / 2);
}

}  // namespace karven
