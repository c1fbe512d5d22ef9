// How long the main window takes to open a large structure (text pane, reading and
// bonding, orienting and drawing) and to redraw it for one step of a mouse drag, with
// the real windows offscreen. Prints one figure per line.
//
// Usage: karven_gui_viewer_bench [ATOMS]   (default 40000)
#include <QApplication>
#include <QMouseEvent>
#include <QTableView>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "app/moldraw.h"
#include "app/qt_frontend.h"
#include "generated_structures.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "storage/ciffile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int atoms = argc > 1 ? std::atoi(argv[1]) : 40000;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("karven-viewer-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("KARVEN_HOME", (home.string() + "/").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string file = (home / "large.cif").string();
  karven::SaveFileAtomic(file, GeneratedCif(GenerateStructure(atoms)));

  QApplication application(argc, argv);
  karven::TQtFrontEnd frontEnd;
  {
    karven::TdlgMain window;
    auto molDraw = karven::CreateMolDrawWindow();
    window.show();
    QApplication::processEvents();
    auto record = std::make_unique<karven::TCifFile>();
    record->FileName = file;
    window.Workspace().CellIndex.Files.push_back(std::move(record));
    window.AddHit(window.Workspace().CellIndex.Files.back().get());
    window.lvList->selectRow(0);

    auto start = Clock::now();
    window.lvListDblClick(window.lvList->model()->index(0, 1));
    QApplication::processEvents();
    const double openMs = Milliseconds(start);

    // One drag step: the molecule turns by a degree and the window repaints.
    window.Organiser().BeginDrag(karven::DragLeft, 100, 100);
    constexpr int Steps = 20;
    start = Clock::now();
    for (int step = 1; step <= Steps; ++step) {
      window.Organiser().Drag(100 + step, 100);
      molDraw->repaint();
    }
    const double dragMs = Milliseconds(start) / Steps;
    window.Organiser().EndDrag();

    std::printf("atoms %d: open the hit (text, molecule, picture) %.1f ms\n", atoms, openMs);
    std::printf("atoms %d: bonds %zu\n", atoms, window.Organiser().Molecules[0]->Bonds.size());
    std::printf("atoms %d: one drag step, drawn and repainted %.1f ms\n", atoms, dragMs);
  }
  std::filesystem::remove_all(home);
  return 0;
}
