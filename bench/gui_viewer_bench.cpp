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
#include <random>
#include <string>

#include "app/main_window.h"
#include "app/moldraw.h"
#include "app/qt_frontend.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "storage/ciffile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A CIF of `atoms` carbon and oxygen atoms on a jittered grid of 1.45 Angstrom.
std::string LargeCif(int atoms) {
  const int side = static_cast<int>(std::ceil(std::cbrt(atoms)));
  const double edge = side * 1.45;
  char line[160];
  std::snprintf(line, sizeof line,
                "data_large\n_cell_length_a %.3f\n_cell_length_b %.3f\n_cell_length_c %.3f\n", edge,
                edge, edge);
  std::string text = line;
  text +=
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n"
      "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
  std::mt19937 random(5);
  std::uniform_real_distribution<double> jitter(-0.1, 0.1);
  for (int i = 0; i < atoms; ++i) {
    const int x = i % side, y = i / side % side, z = i / (side * side);
    std::snprintf(line, sizeof line, "%s%d %.5f %.5f %.5f\n", i % 4 ? "C" : "O", i + 1,
                  (x * 1.45 + jitter(random)) / edge, (y * 1.45 + jitter(random)) / edge,
                  (z * 1.45 + jitter(random)) / edge);
    text += line;
  }
  return text;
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
  karven::SaveFileAtomic(file, LargeCif(atoms));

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
