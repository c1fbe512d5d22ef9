// The standard error box.
#include "app/guard.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/frontend.h"

namespace karven {

void ShowExceptionBox(const char* text) {
  QMessageBox::critical(QApplication::activeWindow(), QString::fromUtf8(ApplicationTitle),
                        QString::fromUtf8(text));
}

void ShowExceptionBox(const std::exception& error) { ShowExceptionBox(error.what()); }

}  // namespace karven
