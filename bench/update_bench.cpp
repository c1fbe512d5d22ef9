// How fast the index update walks and reads a tree of structure files, next to `cat`
// and `find` over the same tree; the update of ZIP archives on their own; how fast the
// cleanup thins out a large index; and how much heap the records take. Prints one
// figure per line: name, value, unit.
//
// The unchanged update and conindex-update are also timed as whole karven-cli runs in a
// home of their own, beside `find` printing every file's size and time, and the stored
// files' hashes are printed so that two builds' outputs show whether they wrote the same.
// The first update's peak resident set is printed beside the size of the index.dat it
// wrote.
//
// Every file of the plain tree gets the same modification time, so that two builds run
// with the same --root (a folder that is not there yet) write the same stored files.
//
// Usage: karven_update_bench [--root FOLDER] [--whole-programs] [--keep-trees] [FILES...]
//        (default 10000 100000; the FOLDER is removed at the end unless --keep-trees)
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli/terminal_frontend.h"
#include "heap_count.h"
#include "in_child.h"
#include "indexing/cleanup.h"
#include "indexing/update.h"
#include "indexing/zips.h"
#include "platform/folders.h"
#include "storage/ciffile.h"
#include "structure_copies.h"

namespace {

using Clock = std::chrono::steady_clock;
using karven::TCell;
using karven::TCifFile;
using karven::TCifIndex;
using karven::bench::TTemplate;
namespace fs = std::filesystem;

// The archive tree: this many archives of this many CIF members each.
constexpr int Archives = 20;
constexpr int MembersPerArchive = 50;
// Index sizes of the cleanup figures; the targets are set at the larger one.
constexpr int CleanupSizes[] = {100'000, 1'000'000};
// One record in this many repeats an earlier record's cell, and independently one in
// this many repeats an earlier record's path under another stamp.
constexpr int DuplicateEvery = 10;
// --whole-programs: only the whole karven-cli runs of the plain trees, beside `cat`
// and `find`; no in-process figures, archives or cleanup.
bool WholeProgramsOnly = false;
// --keep-trees: the plain trees and the root stay, for runs by hand.
bool KeepTrees = false;
// Each measurement is the best of this many runs.
constexpr int Runs = 3;
// One file in this many of the plain tree is a CIF whose cell is indexed but whose
// structure cannot be read (it has no atoms): the connectivity index leaves it out.
constexpr int UnreadableEvery = 25;
const char* const UnreadableCif =
    "data_empty\n_cell_length_a\n10.1\n_cell_length_b\n11.2\n_cell_length_c\n12.3\n"
    "_cell_angle_alpha\n90\n_cell_angle_beta\n95\n_cell_angle_gamma\n90\n"
    "_symmetry_space_group_name_H-M 'P 21/c'\n";

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

// What one measurement reports back from its child process.
struct TFigures {
  bool Ok = false;
  double Seconds = 1e30;
  double Heap = 0;            // bytes: the records' heap, or what a call left behind
  double HeapPeakGrowth = 0;  // bytes above the heap at the call's start
  double HeapAfter = 0;       // bytes: the records' heap after the call
  double Records = 0;
  double PeakRss = 0;  // bytes: the largest resident set of a whole-program run
};

TFigures Best(const TFigures& a, const TFigures& b) {
  if (!b.Ok) return a;
  if (!a.Ok) return b;
  return a.Seconds <= b.Seconds ? a : b;
}

// Runs `measure` in a child process, so that every measurement starts from the same
// memory and allocator state. A measurement that throws, or a child that fails or
// dies, reports nothing (Ok stays false).
template <typename TMeasure>
TFigures MeasureInChild(TMeasure measure) {
  const auto reported = TryInChild([&measure]() -> TFigures {
    try {
      return measure();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "karven_update_bench: %s\n", error.what());
      return {};
    }
  });
  return reported.value_or(TFigures{});
}

// Times a shell command; fails when it exits with another status than 0.
TFigures TimeCommand(const std::string& command) {
  TFigures figures;
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  figures.Seconds = Seconds(start);
  figures.Ok = status == 0;
  return figures;
}

// Reads every file below `tree` whole with open, read and close, in a child. The
// paths are gathered before the clock starts, so this is the reading alone: a second
// reference, stricter than `cat`, which maps a fresh buffer for every file.
TFigures TimeReadLoop(const std::string& tree) {
  return MeasureInChild([&tree] {
    TFigures figures;
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(tree))
      if (entry.is_regular_file()) paths.push_back(entry.path().string());
    std::vector<char> buffer(128 * 1024);
    double bytes = 0;
    const auto start = Clock::now();
    for (const std::string& path : paths) {
      const int file = ::open(path.c_str(), O_RDONLY);
      if (file < 0) return figures;
      ssize_t got;
      while ((got = ::read(file, buffer.data(), buffer.size())) > 0) bytes += got;
      ::close(file);
    }
    figures.Seconds = Seconds(start);
    figures.Ok = bytes > 0;
    return figures;
  });
}

// Times a shell command as TimeCommand does, with the peak resident set of the shell and
// of what it ran (the shell's own is far smaller than a program's run through it).
TFigures TimeCommandWithPeak(const std::string& command) {
  TFigures figures;
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) return figures;
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return figures;
  figures.Seconds = Seconds(start);
  figures.PeakRss = static_cast<double>(usage.ru_maxrss) * 1024;  // Linux counts KiB
  figures.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

void PrintMachine(const char* when) {
  std::ifstream loadFile("/proc/loadavg");
  double load = 0;
  loadFile >> load;
  std::printf("machine.%s.load_1min %.2f (shared machine: other builds may run)\n", when, load);
  std::printf("machine.%s.cpus %ld\n", when, ::sysconf(_SC_NPROCESSORS_ONLN));
}

// ---- the update ----

// One update in a child: into an empty index, or into the one saved at `indexPath`
// (loaded untimed). The index is saved to `savePath` when one is given.
TFigures TimeUpdate(const std::string& tree, const std::string& workFolder,
                    const std::string& indexPath, const std::string& savePath,
                    const karven::TReadOptions& options = karven::TReadOptions()) {
  return MeasureInChild([&] {
    TFigures figures;
    karven::TZipShell shell;
    shell.SetWorkingFolder(workFolder);
    shell.ToolFolder = karven::ProgramFolder();
    const double heapBefore = HeapInUse();
    TCifIndex index(&shell);
    if (!indexPath.empty() && index.Load(indexPath, false) != karven::TIndexLoad::Read)
      return figures;
    const auto start = Clock::now();
    const bool done =
        karven::UpdateIndex(index, false, tree, nullptr,
                            karven::SizeLimitFromMegabytes(karven::DefaultLimitMegabytes), options);
    figures.Seconds = Seconds(start);
    figures.Heap = HeapInUse() - heapBefore;
    figures.Records = static_cast<double>(index.RecordCount());
    if (!savePath.empty()) index.Save(savePath);
    figures.Ok = done;
    return figures;
  });
}

void EmptyFolder(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry, error);
}

// FNV-1a of the bytes of `path` from `from` on, in hex; "missing" without the file.
std::string HashOf(const std::string& path, std::size_t from = 0) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "missing";
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    hash ^= static_cast<unsigned char>(bytes[i]);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Whole karven-cli runs over `tree` in a home of their own below `root`: a first update
// and conindex-update, then the unchanged ones timed beside `find` with each file's size
// and time (the floor: one stat per file).
void RunWholePrograms(const std::string& n, const std::string& tree, const std::string& root,
                      const TFigures& cat) {
  const std::string home = root + "/home_" + n;
  const std::string cli = karven::ProgramFolder() + "karven-cli";
  const std::string env = "env KARVEN_HOME=" + home + " XDG_CACHE_HOME=" + home +
                          "/cache XDG_CONFIG_HOME=" + home + "/config XDG_DATA_HOME=" + home +
                          "/data ";
  const std::string update = env + cli + " update " + tree + " > /dev/null";
  const std::string conindex = env + cli + " conindex-update > /dev/null";
  const TFigures firstUpdate = TimeCommandWithPeak(update);
  std::error_code sizeError;
  const auto indexBytes = static_cast<double>(fs::file_size(home + "/index.dat", sizeError));
  // The first conindex-update again and again from nothing: without cindex.dat and
  // without the list of files that failed before.
  TFigures firstConindex;
  for (int run = 0; run < Runs; ++run) {
    std::error_code error;
    fs::remove(home + "/cindex.dat", error);
    fs::remove_all(home + "/cache/karven", error);
    firstConindex = Best(firstConindex, TimeCommand(conindex));
  }
  TFigures find, unchangedUpdate, unchangedConindex;
  for (int run = 0; run < Runs; ++run) {
    find = Best(find, TimeCommand("find " + tree + " -printf '%s %T@ %p\\n' > /dev/null"));
    unchangedUpdate = Best(unchangedUpdate, TimeCommand(update));
    unchangedConindex = Best(unchangedConindex, TimeCommand(conindex));
  }
  auto print = [&n](const char* name, const TFigures& figures) {
    if (figures.Ok)
      std::printf("%s.%s %.1f ms\n", n.c_str(), name, figures.Seconds * 1e3);
    else
      std::printf("%s.%s failed\n", n.c_str(), name);
  };
  print("cli_first_update", firstUpdate);
  if (firstUpdate.Ok && !sizeError) {
    // The records alone take a little under twice their stored bytes; the update is to
    // hold little else, so the whole program's peak is measured against the file.
    std::printf("%s.cli_first_update_peak_rss %.1f MB\n", n.c_str(), firstUpdate.PeakRss / 1e6);
    std::printf("%s.index_dat_size %.1f MB\n", n.c_str(), indexBytes / 1e6);
    std::printf("%s.cli_first_update_peak_rss_per_index_dat %.2f (target <= 2 at 1,000,000)\n",
                n.c_str(), firstUpdate.PeakRss / indexBytes);
  }
  print("cli_first_conindex_update", firstConindex);
  print("cli_find_stat", find);
  print("cli_unchanged_update", unchangedUpdate);
  print("cli_unchanged_conindex_update", unchangedConindex);
  if (cat.Ok && firstConindex.Ok)
    std::printf("%s.cli_first_conindex_update_per_cat %.2f (target <= 1.5)\n", n.c_str(),
                firstConindex.Seconds / cat.Seconds);
  if (find.Ok && unchangedUpdate.Ok)
    std::printf("%s.cli_unchanged_update_per_find_stat %.2f (target <= 1.2)\n", n.c_str(),
                unchangedUpdate.Seconds / find.Seconds);
  if (find.Ok && unchangedConindex.Ok)
    std::printf("%s.cli_unchanged_conindex_update_per_find_stat %.2f (target <= 1.3)\n", n.c_str(),
                unchangedConindex.Seconds / find.Seconds);
  // index.dat begins with the time of its last update (8 bytes), which differs by run.
  std::printf("%s.index_dat_hash %s (after its update time)\n", n.c_str(),
              HashOf(home + "/index.dat", 8).c_str());
  std::printf("%s.cindex_dat_hash %s\n", n.c_str(), HashOf(home + "/cindex.dat").c_str());
  std::error_code error;
  fs::remove_all(home, error);
}

void RunPlainTree(int files, const std::string& root, const std::string& workFolder,
                  const std::vector<TTemplate>& cifs, const std::vector<TTemplate>& inses) {
  const std::string n = "update.files_" + std::to_string(files);
  const std::string tree = root + "/plain_" + std::to_string(files);
  const std::string indexPath = root + "/index_" + std::to_string(files) + ".dat";
  karven::bench::TTree made = karven::bench::BuildPlainTree(tree, files, cifs, inses);
  for (int i = 0; i < files / UnreadableEvery; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/set%d/run%d/e%07d.cif", i % 100 / 10, i % 10, i);
    std::ofstream(tree + name, std::ios::binary) << UnreadableCif;
    ++made.Files;
    made.Bytes += static_cast<double>(std::strlen(UnreadableCif));
  }
  // One time for all, as a copy of a collection keeps them.
  const auto fixed = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000)));
  std::error_code timeError;
  for (const auto& entry : fs::recursive_directory_iterator(tree))
    if (entry.is_regular_file()) fs::last_write_time(entry.path(), fixed, timeError);
  std::printf("%s.tree_files %d files\n", n.c_str(), made.Files);
  std::printf("%s.tree_bytes %.1f MB\n", n.c_str(), made.Bytes / 1e6);

  // Warm throughout: the tree was just written, so it lies in the page cache, and the
  // references read it as the update does. The runs of the five measurements take
  // turns, so that a busy moment of the machine does not fall on one of them alone.
  TFigures cat, readLoop, find, first, second, classic;
  if (WholeProgramsOnly) {
    for (int run = 0; run < Runs; ++run)
      cat = Best(cat, TimeCommand("find " + tree + " -type f -exec cat {} + > /dev/null"));
    std::printf("%s.cat %.1f ms\n", n.c_str(), cat.Seconds * 1e3);
    RunWholePrograms(n, tree, root, cat);
    std::error_code error;
    if (!KeepTrees) fs::remove_all(tree, error);
    return;
  }
  for (int run = 0; run < Runs; ++run) {
    cat = Best(cat, TimeCommand("find " + tree + " -type f -exec cat {} + > /dev/null"));
    readLoop = Best(readLoop, TimeReadLoop(tree));
    find = Best(find, TimeCommand("find " + tree + " -printf '%s %T@ %p\\n' > /dev/null"));
    first = Best(first, TimeUpdate(tree, workFolder, "", indexPath));
    second = Best(second, TimeUpdate(tree, workFolder, indexPath, ""));
    // The same first update by the classic rules alone: the files of the tree are ones
    // the line scanner reads, so the thorough fallback must cost nothing here.
    classic = Best(classic, TimeUpdate(tree, workFolder, "", "", karven::ClassicReadOptions));
  }
  auto print = [&n](const char* name, const TFigures& figures) {
    if (figures.Ok)
      std::printf("%s.%s %.1f ms\n", n.c_str(), name, figures.Seconds * 1e3);
    else
      std::printf("%s.%s failed\n", n.c_str(), name);
  };
  print("cat", cat);
  print("read_loop", readLoop);
  print("find", find);
  print("first_update", first);
  print("second_update", second);
  print("first_update_classic", classic);
  if (first.Ok && classic.Ok)
    std::printf("%s.first_update_per_classic %.3f (target <= 1.05)\n", n.c_str(),
                first.Seconds / classic.Seconds);
  if (cat.Ok && first.Ok)
    std::printf("%s.first_update_per_cat %.2f (target <= 1.5)\n", n.c_str(),
                first.Seconds / cat.Seconds);
  if (readLoop.Ok && first.Ok)
    std::printf("%s.first_update_per_read_loop %.2f\n", n.c_str(),
                first.Seconds / readLoop.Seconds);
  if (find.Ok && second.Ok)
    std::printf("%s.second_update_per_find %.2f (target <= 3)\n", n.c_str(),
                second.Seconds / find.Seconds);
  if (first.Ok) {
    std::printf("%s.first_update_records %.0f records\n", n.c_str(), first.Records);
    std::printf("%s.heap_after_first_update %.1f MB\n", n.c_str(), first.Heap / 1e6);
    if (first.Records > 0)
      std::printf("%s.heap_per_record %.0f bytes\n", n.c_str(), first.Heap / first.Records);
  }
  if (second.Ok) std::printf("%s.second_update_records %.0f records\n", n.c_str(), second.Records);
  RunWholePrograms(n, tree, root, cat);
  std::error_code error;
  if (!KeepTrees) fs::remove_all(tree, error);
  fs::remove(indexPath, error);
}

void RunArchives(const std::string& root, const std::string& workFolder,
                 const std::vector<TTemplate>& cifs) {
  const std::string n =
      "update.archives_" + std::to_string(Archives) + "x" + std::to_string(MembersPerArchive);
  if (::access((karven::ProgramFolder() + karven::UnzipToolName).c_str(), X_OK) != 0) {
    std::printf("%s skipped: no pkunzip\n", n.c_str());
    return;
  }
  const std::string tree = root + "/archives";
  const std::string indexPath = root + "/index_archives.dat";
  if (!karven::bench::BuildArchiveTree(tree, cifs, Archives, MembersPerArchive)) {
    std::printf("%s skipped: the archives could not be written\n", n.c_str());
    return;
  }
  TFigures first, second;
  for (int run = 0; run < Runs; ++run) {
    // Each first update finds the temporary folder as a first update on a new
    // machine does: empty.
    EmptyFolder(workFolder);
    first = Best(first, TimeUpdate(tree, workFolder, "", indexPath));
    second = Best(second, TimeUpdate(tree, workFolder, indexPath, ""));
  }
  if (first.Ok) {
    std::printf("%s.first_update %.1f ms\n", n.c_str(), first.Seconds * 1e3);
    std::printf("%s.first_update_per_archive %.2f ms\n", n.c_str(), first.Seconds * 1e3 / Archives);
    std::printf("%s.first_update_records %.0f records\n", n.c_str(), first.Records);
  } else {
    std::printf("%s.first_update failed\n", n.c_str());
  }
  if (second.Ok) {
    std::printf("%s.second_update %.2f ms\n", n.c_str(), second.Seconds * 1e3);
    std::printf("%s.second_update_records %.0f records\n", n.c_str(), second.Records);
  } else {
    std::printf("%s.second_update failed\n", n.c_str());
  }
  std::error_code error;
  fs::remove_all(tree, error);
  fs::remove(indexPath, error);
}

// ---- the cleanup ----

// A cell as files give them: edges of 4 to 30 Å, right angles for most, one
// monoclinic angle or a triclinic set for the rest, every centring; written with
// 4 decimals, as a CIF has them.
TCell RandomCell(std::mt19937& random) {
  std::uniform_real_distribution<double> edge(4.0, 30.0), angle(70.0, 120.0);
  auto written = [](double value) { return std::round(value * 1e4) / 1e4; };
  TCell cell;
  cell.a = written(edge(random)), cell.b = written(edge(random)), cell.c = written(edge(random));
  cell.alpha = cell.beta = cell.gamma = 90;
  switch (random() % 3) {
    case 0:
      break;
    case 1:
      cell.beta = written(angle(random));
      break;
    default:
      cell.alpha = written(angle(random)), cell.beta = written(angle(random)),
      cell.gamma = written(angle(random));
  }
  cell.lattice = static_cast<std::int16_t>(1 + random() % 7);
  return cell;
}

// Plain-file records with path keys as an update stores them. One in ten repeats
// the cell of an earlier record (RemoveSameCells drops it) and, independently, one
// in ten the path of an earlier record under another stamp (MakeExclusive keeps one
// per path). The same seed gives the same index in every child.
void FillCleanupIndex(TCifIndex& index, int records) {
  std::mt19937 random(20261223);
  index.Files.reserve(records);
  for (int i = 0; i < records; ++i) {
    auto file = std::make_unique<TCifFile>();
    if (i > 0 && random() % DuplicateEvery == 0) {
      const TCifFile& earlier = *index.Files[random() % i];
      file->FileName = earlier.FileName;
      file->FileAge = earlier.FileAge + static_cast<std::int32_t>(random() % 2000) - 1000;
    } else {
      char name[64];
      std::snprintf(name, sizeof name, "/data/structures/%02d/%02d/%07d.cif", i / 10000 % 100,
                    i / 100 % 100, i);
      file->FileName = name;
      file->FileAge = 0x5A21'4C33 + static_cast<std::int32_t>(random() % 100'000'000);
    }
    if (i > 0 && random() % DuplicateEvery == 0)
      file->Cell = index.Files[random() % i]->Cell;
    else
      file->Cell = RandomCell(random);
    index.Files.push_back(std::move(file));
  }
}

enum class TCleanup { SameCells, Exclusive };

void Clean(TCifIndex& index, TCleanup cleanup) {
  if (cleanup == TCleanup::SameCells)
    karven::RemoveSameCells(index, nullptr);
  else
    karven::MakeExclusive(index);
}

TFigures TimeCleanup(int records, TCleanup cleanup) {
  return MeasureInChild([=] {
    TFigures figures;
    TCifIndex index;
    FillCleanupIndex(index, records);
    const auto start = Clock::now();
    Clean(index, cleanup);
    figures.Seconds = Seconds(start);
    figures.Records = static_cast<double>(index.Files.size());
    figures.Ok = true;
    return figures;
  });
}

TFigures MeasureCleanupHeap(int records, TCleanup cleanup) {
  return MeasureInChild([=] {
    TFigures figures;
    const double heapBefore = HeapInUse();
    TCifIndex index;
    FillCleanupIndex(index, records);
    figures.Heap = HeapInUse() - heapBefore;
    karven::bench::StartHeapCount();
    Clean(index, cleanup);
    figures.HeapPeakGrowth = static_cast<double>(karven::bench::StopHeapCount());
    figures.HeapAfter = HeapInUse() - heapBefore;
    figures.Ok = true;
    return figures;
  });
}

void RunCleanup(int records) {
  const std::string n = "cleanup.records_" + std::to_string(records);
  const char* target = records == 1'000'000 ? " (target < 2000)" : "";
  const std::pair<TCleanup, const char*> cleanups[] = {{TCleanup::SameCells, "remove_same_cells"},
                                                       {TCleanup::Exclusive, "make_exclusive"}};
  bool heapPrinted = false;
  for (const auto& [cleanup, name] : cleanups) {
    TFigures timed;
    for (int run = 0; run < Runs; ++run) timed = Best(timed, TimeCleanup(records, cleanup));
    const TFigures heap = MeasureCleanupHeap(records, cleanup);
    if (heap.Ok && !heapPrinted) {
      std::printf("%s.index_heap %.1f MB\n", n.c_str(), heap.Heap / 1e6);
      std::printf("%s.index_heap_per_record %.0f bytes\n", n.c_str(), heap.Heap / records);
      heapPrinted = true;
    }
    if (!timed.Ok) {
      std::printf("%s.%s failed\n", n.c_str(), name);
      continue;
    }
    std::printf("%s.%s %.1f ms%s\n", n.c_str(), name, timed.Seconds * 1e3, target);
    std::printf("%s.%s_records_left %.0f records\n", n.c_str(), name, timed.Records);
    if (heap.Ok) {
      std::printf("%s.%s_heap_peak_growth %.1f MB\n", n.c_str(), name, heap.HeapPeakGrowth / 1e6);
      std::printf("%s.%s_heap_after %.1f MB\n", n.c_str(), name, heap.HeapAfter / 1e6);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Log lines (the memo) are of no interest here; boxes still reach stderr.
  std::FILE* log = std::fopen("/dev/null", "w");
  karven::TTerminalFrontEnd frontEnd(log != nullptr ? log : stdout, stderr);
  std::vector<int> sizes;
  std::string root =
      (fs::temp_directory_path() / ("karven_update_bench_" + std::to_string(::getpid()))).string();
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--root" && i + 1 < argc)
      root = argv[++i];
    else if (std::string(argv[i]) == "--whole-programs")
      WholeProgramsOnly = true;
    else if (std::string(argv[i]) == "--keep-trees")
      KeepTrees = true;
    else if (std::atoi(argv[i]) > 0)
      sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10'000, 100'000};
  if (fs::exists(root)) {
    std::fprintf(stderr, "karven_update_bench: %s is there already\n", root.c_str());
    return 1;
  }

  const std::string workFolder = root + "/cifs_tmp/";
  fs::create_directories(root);
  if (!karven::PrepareTempFolder(workFolder)) {
    std::fprintf(stderr, "karven_update_bench: cannot prepare %s\n", workFolder.c_str());
    return 1;
  }
  PrintMachine("start");

  const std::vector<TTemplate> cifs = karven::bench::LoadTemplates(KARVEN_SHARED_DATA, false);
  const std::vector<TTemplate> inses = karven::bench::LoadTemplates(KARVEN_SHARED_DATA, true);
  if (cifs.empty()) {
    std::printf("update skipped: no shared data at %s\n", KARVEN_SHARED_DATA);
  } else {
    std::printf("update.templates_cif %zu files\n", cifs.size());
    std::printf("update.templates_ins %zu files\n", inses.size());
    for (int files : sizes) RunPlainTree(files, root, workFolder, cifs, inses);
    if (!WholeProgramsOnly) RunArchives(root, workFolder, cifs);
  }
  if (!WholeProgramsOnly)
    for (int records : CleanupSizes) RunCleanup(records);

  PrintMachine("end");
  std::error_code error;
  if (!KeepTrees) fs::remove_all(root, error);
  if (log != nullptr) std::fclose(log);
  return 0;
}
