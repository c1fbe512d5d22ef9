// How long the main window's cell search takes with the real windows (offscreen):
// loading, the query with its progress window, and filling the result list; and how
// long the list then takes to jump to its last row and to sort by a column. Prints one
// figure per line.
//
// Usage: karven_gui_cell_search_bench [RECORDS]   (default 1000000; every other record
// matches, so 2000000 records give a million hits)
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "app/qt_frontend.h"
#include "app/result_model.h"
#include "storage/ciffile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every other record has the cubic cell the search asks for.
void WriteIndex(const std::string& path, int records) {
  karven::TCifIndex index;
  for (int i = 0; i < records; ++i) {
    auto file = std::make_unique<karven::TCifFile>();
    file->FileName = "/home/crystal/structures/" + std::to_string(2000 + i % 25) + "/project_" +
                     std::to_string(i / 100) + "/cu_complex_" + std::to_string(i) + ".cif";
    const double edge = i % 2 == 0 ? 10 : 11 + i % 7;
    file->Cell.a = file->Cell.b = file->Cell.c = edge;
    file->Cell.alpha = file->Cell.beta = file->Cell.gamma = 90;
    file->Cell.lattice = 1;
    file->ComputeNiggli();
    index.Files.push_back(std::move(file));
  }
  index.Save(path);
}

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("karven-gui-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  setenv("KARVEN_HOME", (home.string() + "/").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  WriteIndex((home / "index.dat").string(), records);

  QApplication application(argc, argv);
  karven::TQtFrontEnd frontEnd;
  {
    karven::TdlgMain window;
    window.show();
    QApplication::processEvents();
    for (QLineEdit* field : {window.eA, window.eB, window.eC}) field->setText("10");
    for (QLineEdit* field : {window.eAA, window.eAB, window.eAC}) field->setText("90");

    auto start = Clock::now();
    window.bbSearchClick();
    const double searchMs = Milliseconds(start);
    start = Clock::now();
    window.lvList->scrollToBottom();
    window.lvList->selectRow(window.Results().RowCount() - 1);
    QApplication::processEvents();
    const double lastRowMs = Milliseconds(start);

    std::printf("records %d: search in the window %.1f ms (%d rows)\n", records, searchMs,
                window.Results().RowCount());
    std::printf("records %d: scroll to and select the last row %.1f ms\n", records, lastRowMs);
    // Sorting as a click on a header does, by a number and by the name both ways.
    struct TSort {
      int Column;
      Qt::SortOrder Order;
      const char* Caption;
    };
    for (const TSort& sort :
         {TSort{karven::TResultModel::ColVolume, Qt::DescendingOrder, "volume"},
          TSort{karven::TResultModel::ColFileName, Qt::DescendingOrder, "file name, descending"},
          TSort{karven::TResultModel::ColFileName, Qt::AscendingOrder, "file name, ascending"}}) {
      start = Clock::now();
      window.lvList->sortByColumn(sort.Column, sort.Order);
      QApplication::processEvents();
      std::printf("records %d: sort by %s %.1f ms\n", records, sort.Caption, Milliseconds(start));
    }
  }
  std::filesystem::remove_all(home);
  return 0;
}
