// The fixture of the main window's GUI tests: a window built offscreen in a
// temporary home, with every box and progress call recorded.
#pragma once

#include <gtest/gtest.h>

#include <QLabel>
#include <QSettings>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/moldraw.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    // QSettings keeps the folder it found first for the whole process; point it at
    // this test's own configuration folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(env.Root() + "config"));
    env.Set("SXTL", nullptr);
    env.Set("PATH", std::getenv("PATH"));  // restored after tests that extend it
  }

  // The program started with `arguments` (those after the program's name).
  TdlgMain& Build(const std::vector<std::string>& arguments = {}) {
    window = std::make_unique<TdlgMain>(arguments);
    molDraw = CreateMolDrawWindow();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }

  template <typename T>
  T* Find(const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QLabel* LabelOf(QWidget* field) {
    for (QLabel* label : window->findChildren<QLabel*>())
      if (label->buddy() == field) return label;
    return nullptr;
  }

  test::TTempEnvironment env;
  test::TRecordingFrontEnd frontEnd;
  std::unique_ptr<TdlgMain> window;
  // Made after the main window and gone before it, as in the program.
  std::unique_ptr<TdlgMolDraw> molDraw;
};

}  // namespace karven
