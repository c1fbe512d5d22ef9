// How long the Search dialog's structure search takes with the real windows
// (offscreen): matching every indexed net, reloading the cell index, and filling the
// main window's result list with the hits, half of which have cell records. Prints
// one figure per line.
//
// Usage: karven_gui_structure_search_bench [STRUCTURES]   (default 1000000)
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_window.h"
#include "app/qt_frontend.h"
#include "app/result_model.h"
#include "app/search_dialog.h"
#include "connectivity/conindex.h"
#include "storage/ciffile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string PathOf(int i) {
  return "/home/crystal/structures/" + std::to_string(2000 + i % 25) + "/project_" +
         std::to_string(i / 100) + "/cu_complex_" + std::to_string(i) + ".cif";
}

// Every structure is an ethanol-like C-C-O chain with its hydrogens (element codes of
// the built table: H 0, C 5, O 7), so the one-carbon query finds them all. The cell
// index knows every other one.
void WriteIndexes(const std::string& home, int structures) {
  karven::TCifIndex cells;
  karven::TConIndex connectivity;
  for (int i = 0; i < structures; ++i) {
    if (i % 2 == 0) {
      auto cell = std::make_unique<karven::TCifFile>();
      cell->FileName = PathOf(i);
      cells.Files.push_back(std::move(cell));
    }
    karven::TNet net;
    // Nodes by degree: six H and the O-H hydrogen (1), O (2), two C (4).
    const std::uint8_t elements[] = {0, 0, 0, 0, 0, 0, 7, 5, 5};
    const std::vector<std::vector<std::uint32_t>> neighbours = {
        {7}, {7}, {7}, {8}, {8}, {6}, {8, 5}, {0, 1, 2, 8}, {7, 3, 4, 6}};
    for (std::size_t n = 0; n < neighbours.size(); ++n) {
      karven::TNetNode node;
      node.Element = elements[n];
      node.First = static_cast<std::uint32_t>(net.Links.size());
      node.Count = static_cast<std::uint32_t>(neighbours[n].size());
      net.Links.insert(net.Links.end(), neighbours[n].begin(), neighbours[n].end());
      net.Nodes.push_back(node);
    }
    connectivity.Add("ETHANOL " + std::to_string(i), PathOf(i), 0, net);
  }
  cells.Save(home + "index.dat");
  connectivity.Save(home + "cindex.dat");
}

}  // namespace

int main(int argc, char** argv) {
  const int structures = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                     ("karven-gui-structure-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("KARVEN_HOME", (home.string() + "/").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  WriteIndexes(home.string() + "/", structures);

  QApplication application(argc, argv);
  karven::TQtFrontEnd frontEnd;
  {
    karven::TdlgMain window;
    window.show();
    QApplication::processEvents();

    auto start = Clock::now();
    window.miSearchClick();
    const double openMs = Milliseconds(start);
    karven::TdlgSearch& dialog = *karven::dlgSearch;
    dialog.MolText = {"",
                      "  bench",
                      "",
                      "  1  0  0  0  0  0  0  0  0  0999 V2000",
                      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0",
                      "M  END"};
    start = Clock::now();
    dialog.bbSearchClick();
    const double searchMs = Milliseconds(start);

    std::printf("structures %d: open the Search dialog (load cindex.dat) %.1f ms\n", structures,
                openMs);
    std::printf("structures %d: one-carbon search with the result list %.1f ms (%d rows)\n",
                structures, searchMs, window.Results().RowCount());
  }
  std::filesystem::remove_all(home);
  return 0;
}
