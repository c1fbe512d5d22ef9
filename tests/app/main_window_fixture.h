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

// A bent chain C1-C2-O1 in a cubic cell of 10 Å, as a SHELX file.
constexpr const char* ChainIns =
    "TITL chain\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "LATT -1\n"
    "SFAC C O\n"
    "C1 1 0.10 0.10 0.10 11.0 0.05\n"
    "C2 1 0.25 0.10 0.10 11.0 0.05\n"
    "O1 2 0.30 0.22 0.10 11.0 0.05\n"
    "END\n";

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
