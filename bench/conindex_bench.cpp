// How large the connectivity index is on disk and in memory, how fast it loads, and how
// fast the substructure search runs through it, for indexes of 10,000 to 1,000,000
// structures made of the nets of the real structure files in the shared data folder.
// Prints one figure per line.
//
// For each size it also runs karven-cli from the same bin/ as whole programs in a home
// of their own holding that cindex.dat: `title` with a text no title holds and
// `structure` with benzene, beside `cat` of the file (the floor), with their ratios and
// peak memory (as /usr/bin/time reports it), and checks that a load and save gives the
// file back byte for byte.
//
// Usage: karven_conindex_bench [--no-search] [STRUCTURES...]   (default 10000 100000 1000000)
//        (--no-search: the load, memory and whole-program figures alone)
//        karven_conindex_bench --whole-programs HOME [--loader PROGRAM]
//                                     the whole-program rows over HOME/cindex.dat alone,
//                                     the load timed by PROGRAM --load (another build's)
//        karven_conindex_bench --save FILE STRUCTURES   writes that cindex.dat alone
//        karven_conindex_bench --export FOLDER   writes structures.sdf and the four queries
//                                                as .mol files, for bench/rdkit_anchor.py
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "cli/terminal_frontend.h"
#include "connectivity/conindex.h"
#include "connectivity/net.h"
#include "in_child.h"
#include "molecule/mol_reader.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "storage/stream.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using karven::TConIndex;
using karven::TMolecule;
using karven::TNet;

// The resident memory of this process, from /proc/self/status, in bytes.
double ResidentBytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  double kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmRSS: %lf", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes * 1024;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes the heap holds for the program, small blocks and mapped ones alike.
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// One real structure as the index update would record it, and as MOL text for RDKit.
struct TSample {
  std::string Name;  // file name, or the member's name as the archive lists it
  std::string Title;
  std::int32_t FileAge = 0;
  TNet Net;
  std::string MolBlock;
};

// The structure file extensions that the index update reads.
bool IsStructureName(const std::string& name) {
  const std::string extension = karven::LowerCase(fs::path(name).extension().string());
  return extension == ".cif" || extension == ".ins" || extension == ".res";
}

bool IsHydrogen(const karven::TSAtom& atom) { return atom.AtomType->Symbol == "H"; }

// MOL text of `molecule`: elements, Cartesian coordinates, and each bond as a single
// bond. V2000 where its three-digit counts can hold the molecule, V3000 beyond.
std::string MolBlock(const TMolecule& molecule, const std::string& name) {
  std::string text = name + "\n  KARVEN\n\n";
  char line[128];
  const std::size_t atoms = molecule.Atoms.size(), bonds = molecule.Bonds.size();
  for (std::size_t i = 0; i < atoms; ++i) molecule.Atoms[i]->Index = static_cast<int>(i);
  if (atoms <= 999 && bonds <= 999) {
    std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", atoms, bonds);
    text += line;
    for (const auto& atom : molecule.Atoms) {
      std::snprintf(line, sizeof line,
                    "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", atom->Coords.x,
                    atom->Coords.y, atom->Coords.z, atom->AtomType->Symbol.c_str());
      text += line;
    }
    for (const auto& bond : molecule.Bonds) {
      std::snprintf(line, sizeof line, "%3d%3d  1  0  0  0  0\n", bond->Atom1->Index + 1,
                    bond->Atom2->Index + 1);
      text += line;
    }
  } else {
    text += "  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n";
    text += "M  V30 COUNTS " + std::to_string(atoms) + " " + std::to_string(bonds) + " 0 0 0\n";
    text += "M  V30 BEGIN ATOM\n";
    for (std::size_t i = 0; i < atoms; ++i) {
      const karven::TSAtom& atom = *molecule.Atoms[i];
      std::snprintf(line, sizeof line, "M  V30 %zu %s %.4f %.4f %.4f 0\n", i + 1,
                    atom.AtomType->Symbol.c_str(), atom.Coords.x, atom.Coords.y, atom.Coords.z);
      text += line;
    }
    text += "M  V30 END ATOM\nM  V30 BEGIN BOND\n";
    for (std::size_t i = 0; i < bonds; ++i) {
      const karven::TSBond& bond = *molecule.Bonds[i];
      std::snprintf(line, sizeof line, "M  V30 %zu 1 %d %d\n", i + 1, bond.Atom1->Index + 1,
                    bond.Atom2->Index + 1);
      text += line;
    }
    text += "M  V30 END BOND\nM  V30 END CTAB\n";
  }
  return text + "M  END\n";
}

// Reads `path` as the index update does; false when the update would leave it out.
bool ReadSample(const std::string& path, const std::string& name, std::int32_t fileAge,
                TMolecule& molecule, std::vector<TSample>& samples) {
  if (karven::ReadConStructure(path, name, molecule) != karven::TConRead::Read) return false;
  TSample& sample = samples.emplace_back();
  sample.Name = name;
  sample.Title = molecule.Title;
  sample.FileAge = fileAge;
  sample.MolBlock = MolBlock(molecule, fs::path(name).filename().string());
  sample.Net.Build(molecule);
  return true;
}

std::vector<fs::path> SortedFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder))
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every CIF and SHELX file of the data folder, then the structure members of every
// archive that libzip can open (a member whose file name was read already, a copy
// of a plain file, is left out). Files the readers refuse are counted in `skipped`.
std::vector<TSample> ReadSamples(const fs::path& data, const fs::path& scratch, TMolecule& molecule,
                                 int& skipped) {
  std::vector<TSample> samples;
  std::vector<std::string> names;
  for (const char* folder : {"cif", "shelx"})
    for (const fs::path& file : SortedFiles(data / folder)) {
      if (!IsStructureName(file.string())) continue;
      if (ReadSample(file.string(), file.filename().string(), karven::FileAge(file.string()),
                     molecule, samples))
        names.push_back(file.filename().string());
      else
        ++skipped;
    }
  for (const fs::path& archive : SortedFiles(data / "zip")) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (zip == nullptr) continue;  // the damaged archive: the update leaves it out too
    const zip_int64_t entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
      const char* member = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
      zip_stat_t stat;
      if (member == nullptr || !IsStructureName(member) ||
          zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0)
        continue;
      const std::string base = fs::path(member).filename().string();
      if (std::find(names.begin(), names.end(), base) != names.end()) continue;
      std::string bytes(static_cast<std::size_t>(stat.size), '\0');
      zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
      const bool read = file != nullptr && zip_fread(file, bytes.data(), bytes.size()) ==
                                               static_cast<zip_int64_t>(bytes.size());
      if (file != nullptr) zip_fclose(file);
      if (!read) continue;
      const std::string extracted = (scratch / ("member-" + std::to_string(i) + "-" + base));
      karven::SaveFileAtomic(extracted, bytes);
      if (ReadSample(extracted, member, 0, molecule, samples))
        names.push_back(base);
      else
        ++skipped;
      fs::remove(extracted);
    }
    zip_discard(zip);
  }
  return samples;
}

// The one-atom query: an element that a few of the structures hold, so that most
// targets are rejected at their start nodes.
constexpr const char* AtomQuerySymbol = "Cu";
// The 12-atom query is cut out of this structure: its first non-hydrogen atom and the
// non-hydrogen atoms that a breadth-first walk along the bonds reaches next.
constexpr const char* FragmentSource = "sucrose_p1.res";
constexpr std::size_t FragmentAtoms = 12;
// Ring bond length of benzene, Å; only the picture of the query depends on it.
constexpr double PhenylBond = 1.39;

std::string AtomQueryText() {
  char line[96];
  std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                0.0, 0.0, 0.0, AtomQuerySymbol);
  return std::string(AtomQuerySymbol) + "\n  KARVEN\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n" +
         line + "M  END\n";
}

// Naphthalene as ten carbons: the phenyl ring, turned to have its bond 1-6 upright on
// the right, and a second ring fused on that bond.
std::string NaphthaleneQueryText() {
  std::string text = "naphthalene\n  KARVEN\n\n 10 11  0  0  0  0  0  0  0  0999 V2000\n";
  char line[96];
  const double shift = PhenylBond * std::sqrt(3.0);  // centre to centre of the rings
  const auto atom = [&](double x, double y) {
    std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0\n",
                  x, y, 0.0);
    text += line;
  };
  for (int i = 0; i < 6; ++i) {
    const double angle = (i * 60 + 30) * std::numbers::pi / 180;
    atom(PhenylBond * std::cos(angle), PhenylBond * std::sin(angle));
  }
  // The second ring's own atoms, from the one beside atom 1 round to the one beside 6.
  for (const int degrees : {90, 30, -30, -90}) {
    const double angle = degrees * std::numbers::pi / 180;
    atom(shift + PhenylBond * std::cos(angle), PhenylBond * std::sin(angle));
  }
  const int bonds[11][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5},  {5, 6}, {6, 1},
                            {1, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 6}};
  for (const auto& bond : bonds) {
    std::snprintf(line, sizeof line, "%3d%3d  1  0  0  0  0\n", bond[0], bond[1]);
    text += line;
  }
  return text + "M  END\n";
}

std::string PhenylQueryText() {
  std::string text = "phenyl\n  KARVEN\n\n  6  6  0  0  0  0  0  0  0  0999 V2000\n";
  char line[96];
  for (int i = 0; i < 6; ++i) {
    const double angle = i * std::numbers::pi / 3;
    std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f C   0  0  0  0  0  0  0  0  0  0  0  0\n",
                  PhenylBond * std::cos(angle), PhenylBond * std::sin(angle), 0.0);
    text += line;
  }
  for (int i = 0; i < 6; ++i) {
    std::snprintf(line, sizeof line, "%3d%3d  1  0  0  0  0\n", i + 1, (i + 1) % 6 + 1);
    text += line;
  }
  return text + "M  END\n";
}

// The fragment of `source` as MOL text: the atoms in the order the walk reached them,
// the bonds among them in the molecule's order. Empty when the molecule's first
// non-hydrogen atom reaches fewer than FragmentAtoms atoms.
std::string FragmentQueryText(const std::string& source, TMolecule& molecule) {
  if (karven::ReadConStructure(source, FragmentSource, molecule) != karven::TConRead::Read)
    return {};
  std::vector<karven::TSAtom*> walk;
  for (const auto& atom : molecule.Atoms)
    if (!IsHydrogen(*atom)) {
      walk.push_back(atom.get());
      break;
    }
  for (std::size_t head = 0; head < walk.size() && walk.size() < FragmentAtoms; ++head)
    for (const karven::TSBond* bond : walk[head]->Bonds) {
      karven::TSAtom* other = bond->Atom1 == walk[head] ? bond->Atom2 : bond->Atom1;
      if (IsHydrogen(*other) || std::find(walk.begin(), walk.end(), other) != walk.end()) continue;
      if (walk.size() < FragmentAtoms) walk.push_back(other);
    }
  if (walk.size() < FragmentAtoms) return {};
  TMolecule& fragment = *molecule.Organiser->NewMolecule();
  for (const auto& atom : molecule.Atoms) atom->Index = -1;
  for (std::size_t k = 0; k < walk.size(); ++k) {
    fragment.AddAtom(walk[k]->Label, walk[k]->AtomType, walk[k]->Coords);
    walk[k]->Index = static_cast<int>(k);
  }
  for (const auto& bond : molecule.Bonds)
    if (bond->Atom1->Index >= 0 && bond->Atom2->Index >= 0)
      fragment.AddBond(fragment.Atoms[static_cast<std::size_t>(bond->Atom1->Index)].get(),
                       fragment.Atoms[static_cast<std::size_t>(bond->Atom2->Index)].get());
  std::string text = MolBlock(fragment, std::string("fragment of ") + FragmentSource);
  molecule.Organiser->DeleteMolecule(&fragment);
  return text;
}

struct TQuery {
  std::string Name;
  std::string MolText;
  TNet Net;
};

// Reads the MOL text as the Search dialog's Paste does and builds its net.
void BuildQueryNet(TQuery& query, TMolecule& molecule) {
  std::vector<std::string> lines = karven::SplitLines(query.MolText);
  karven::ReadMolLines(molecule, lines);
  query.Net.Build(molecule);
}

// `structures` records, the samples in turn, each under a path of its own.
void FillIndex(TConIndex& index, const std::vector<TSample>& samples, int structures) {
  index.Files.reserve(static_cast<std::size_t>(structures));
  for (int i = 0; i < structures; ++i) {
    const TSample& sample = samples[static_cast<std::size_t>(i) % samples.size()];
    index.Add(sample.Title,
              "/home/crystal/structures/" + std::to_string(2000 + i % 25) + "/project_" +
                  std::to_string(i / 100) + "/" + std::to_string(i) + "_" + sample.Name,
              sample.FileAge, sample.Net);
  }
}

constexpr int QueryCount = 4;
// The phenyl query, searched once more without the progress window.
constexpr int PhenylQuery = 1;

// What one load-and-search run reports back from its child process.
struct TFigures {
  double LoadSeconds = 1e30;
  double HeapBytes = 0;       // growth of the heap over the load
  double ResidentGrowth = 0;  // growth of the resident memory over the load
  double Structures = 0;      // Count() of the loaded index
  // Top-level searches, with progress: by radial paths and exact.
  double LooseSeconds[QueryCount] = {1e30, 1e30, 1e30, 1e30};
  double ExactSeconds[QueryCount] = {1e30, 1e30, 1e30, 1e30};
  double LooseHits[QueryCount] = {0, 0, 0, 0};
  double ExactHits[QueryCount] = {0, 0, 0, 0};
  double FloorSeconds = 1e30;         // the walk alone: a query no structure can hold
  double NestedPhenylSeconds = 1e30;  // the phenyl search without progress window
};

enum class TMode { Loose, Exact };

// Best of `runs` searches, in seconds; the hits of the last.
double TimeSearch(TConIndex& index, TNet& query, TMode mode, bool nested, int runs, double& hits) {
  double best = 1e30;
  karven::TConHits found;
  for (int run = 0; run < runs; ++run) {
    found.clear();
    const auto start = Clock::now();
    if (mode == TMode::Exact)
      index.SearchStructureExact(query, nested, found);
    else
      index.SearchStructure(nullptr, query, nested, found);
    best = std::min(best, Seconds(start));
  }
  hits = static_cast<double>(found.size());
  return best;
}

// FNV-1a of the file's bytes, in hex; "missing" without the file.
std::string HashOf(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return "missing";
  std::uint64_t hash = 14695981039346656037ull;
  std::vector<unsigned char> buffer(1 << 20);
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
    for (std::size_t i = 0; i < got; ++i) {
      hash ^= buffer[i];
      hash *= 1099511628211ull;
    }
  std::fclose(file);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// One whole-program run: its wall time and peak resident memory as /usr/bin/time
// measures them.
struct TProgramRun {
  bool Ok = false;
  double Seconds = 1e30;
  double PeakBytes = 0;
};

TProgramRun RunTimed(const std::string& command, const fs::path& folder) {
  const std::string report = (folder / "time.txt").string();
  TProgramRun run;
  const auto start = Clock::now();
  const int status =
      std::system(("/usr/bin/time -f '%M' -o " + report + " " + command + " > /dev/null").c_str());
  run.Seconds = Seconds(start);
  double kilobytes = 0;
  if (std::FILE* file = std::fopen(report.c_str(), "r")) {
    if (std::fscanf(file, "%lf", &kilobytes) != 1) kilobytes = 0;
    std::fclose(file);
  }
  run.PeakBytes = kilobytes * 1024;
  run.Ok = status == 0 && kilobytes > 0;
  return run;
}

TProgramRun BestRun(const TProgramRun& a, const TProgramRun& b) {
  if (!b.Ok) return a;
  if (!a.Ok) return b;
  return a.Seconds <= b.Seconds ? a : b;
}

// Benzene with its hydrogens, as a MOL file.
std::string BenzeneMolText() {
  std::string text = "benzene\n  KARVEN\n\n 12 12  0  0  0  0  0  0  0  0999 V2000\n";
  char line[96];
  for (int ring = 0; ring < 2; ++ring)
    for (int i = 0; i < 6; ++i) {
      const double radius = ring == 0 ? PhenylBond : PhenylBond + 1.08;
      const double angle = i * std::numbers::pi / 3;
      std::snprintf(line, sizeof line,
                    "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                    radius * std::cos(angle), radius * std::sin(angle), 0.0, ring == 0 ? "C" : "H");
      text += line;
    }
  for (int i = 0; i < 6; ++i) {
    std::snprintf(line, sizeof line, "%3d%3d  1  0  0  0  0\n", i + 1, (i + 1) % 6 + 1);
    text += line;
  }
  for (int i = 0; i < 6; ++i) {
    std::snprintf(line, sizeof line, "%3d%3d  1  0  0  0  0\n", i + 1, i + 7);
    text += line;
  }
  return text + "M  END\n";
}

bool LoadInNewProcess(const std::string& path, double& seconds, double& grown);

// The whole-program rows over the cindex.dat in `home`, each the best of three runs
// taken in turns, and whether a load and save of it gives the same bytes.
void RunWholePrograms(const std::string& n, const fs::path& home, int structures) {
  const std::string path = (home / "cindex.dat").string();
  const std::string cli = karven::ProgramFolder() + "karven-cli";
  const std::string env = "env KARVEN_HOME=" + home.string() + " XDG_CACHE_HOME=" + home.string() +
                          "/cache XDG_CONFIG_HOME=" + home.string() +
                          "/config XDG_DATA_HOME=" + home.string() + "/data ";
  const std::string benzene = (home / "benzene.mol").string();
  karven::SaveFileAtomic(benzene, BenzeneMolText());
  TProgramRun cat, title, structure;
  for (int run = 0; run < 3; ++run) {
    cat = BestRun(cat, RunTimed("cat " + path, home));
    title = BestRun(title, RunTimed(env + cli + " title 'NO SUCH TITLE QQ'", home));
    structure = BestRun(structure, RunTimed(env + cli + " structure " + benzene, home));
  }
  const auto fileBytes = static_cast<double>(fs::file_size(path));
  const char* s = n.c_str();
  // The load alone, in a process of its own (a forked child would pay for copying
  // the pages of the parent's heap that it writes to).
  double loadSeconds = 0, loadGrowth = 0;
  if (LoadInNewProcess(path, loadSeconds, loadGrowth)) {
    std::printf("structures %s: Load in a new process %.1f ms\n", s, loadSeconds * 1e3);
    std::printf("structures %s: Load in a new process, resident memory per structure %.1f bytes\n",
                s, loadGrowth / structures);
  } else {
    std::printf("structures %s: Load in a new process failed\n", s);
  }
  const auto print = [s](const char* name, const TProgramRun& run) {
    if (run.Ok)
      std::printf("structures %s: %s %.1f ms, peak memory %.1f MB\n", s, name, run.Seconds * 1e3,
                  run.PeakBytes / 1e6);
    else
      std::printf("structures %s: %s failed\n", s, name);
  };
  print("cat of cindex.dat", cat);
  print("karven-cli title, no hit", title);
  print("karven-cli structure benzene", structure);
  if (cat.Ok) {
    if (loadSeconds > 0)
      std::printf("structures %s: Load in a new process / cat %.2f (target <= 3)\n", s,
                  loadSeconds / cat.Seconds);
    if (title.Ok)
      std::printf("structures %s: title no hit / cat %.2f (target <= 3)\n", s,
                  title.Seconds / cat.Seconds);
  }
  if (structure.Ok) {
    std::printf("structures %s: structure benzene whole process %.3f s (target <= 1.5 s at 1M)\n",
                s, structure.Seconds);
    std::printf("structures %s: structure peak memory / file bytes %.2f (target <= 0.6)\n", s,
                structure.PeakBytes / fileBytes);
  }
  // A load and save in a child: the same bytes back.
  const std::string again = (home / "cindex-again.dat").string();
  InChild([&] {
    TConIndex index;
    index.Load(path);
    index.Save(again);
    return 0;
  });
  const std::string hash = HashOf(path);
  std::printf("structures %s: cindex.dat hash %s\n", s, hash.c_str());
  std::printf("structures %s: saved again after a load %s\n", s,
              HashOf(again) == hash ? "identical" : "DIFFERENT");
  fs::remove(again);
}

void Run(int structures, const std::vector<TSample>& samples, std::vector<TQuery>& queries,
         TNet& floorQuery, const fs::path& folder, bool search) {
  const fs::path home = folder / ("home_" + std::to_string(structures));
  fs::create_directories(home);
  const std::string path = (home / "cindex.dat").string();
  double recordBytes = 0, saveSeconds = 0;
  {
    TConIndex index;
    FillIndex(index, samples, structures);
    {
      karven::TIniStream stream;
      index.Write(stream);
      recordBytes = static_cast<double>(stream.Position());
    }
    const auto start = Clock::now();
    index.Save(path);
    saveSeconds = Seconds(start);
  }
  malloc_trim(0);
  const auto fileBytes = static_cast<double>(fs::file_size(path));

  // The file stays in the page cache: the loads measure reading and building the
  // records, not the disk. Best of three children, each searching `runs` times, the
  // two ways one right after the other, so that both meet the same machine.
  const int runs = structures <= 100'000 ? 3 : 1;
  TFigures best;
  for (int run = 0; run < 3; ++run) {
    const TFigures figures = InChild([&] {
      TFigures measured;
      const double heapBefore = HeapInUse();
      const double residentBefore = ResidentBytes();
      TConIndex index;
      const auto start = Clock::now();
      index.Load(path);
      measured.LoadSeconds = Seconds(start);
      measured.HeapBytes = HeapInUse() - heapBefore;
      measured.ResidentGrowth = ResidentBytes() - residentBefore;
      measured.Structures = index.Count();
      if (!search) return measured;
      double hits = 0;
      measured.FloorSeconds = TimeSearch(index, floorQuery, TMode::Loose, false, runs, hits);
      for (int q = 0; q < QueryCount; ++q) {
        TNet& net = queries[static_cast<std::size_t>(q)].Net;
        measured.LooseSeconds[q] =
            TimeSearch(index, net, TMode::Loose, false, runs, measured.LooseHits[q]);
        measured.ExactSeconds[q] =
            TimeSearch(index, net, TMode::Exact, false, runs, measured.ExactHits[q]);
      }
      measured.NestedPhenylSeconds =
          TimeSearch(index, queries[PhenylQuery].Net, TMode::Loose, true, runs, hits);
      return measured;
    });
    best.LoadSeconds = std::min(best.LoadSeconds, figures.LoadSeconds);
    best.HeapBytes = figures.HeapBytes;
    best.ResidentGrowth = figures.ResidentGrowth;
    best.Structures = figures.Structures;
    best.FloorSeconds = std::min(best.FloorSeconds, figures.FloorSeconds);
    for (int q = 0; q < QueryCount; ++q) {
      best.LooseSeconds[q] = std::min(best.LooseSeconds[q], figures.LooseSeconds[q]);
      best.ExactSeconds[q] = std::min(best.ExactSeconds[q], figures.ExactSeconds[q]);
      best.LooseHits[q] = figures.LooseHits[q];
      best.ExactHits[q] = figures.ExactHits[q];
    }
    best.NestedPhenylSeconds = std::min(best.NestedPhenylSeconds, figures.NestedPhenylSeconds);
  }

  const std::string label = std::to_string(structures);
  const char* n = label.c_str();
  std::printf("structures %s: loaded count %.0f\n", n, best.Structures);
  std::printf("structures %s: file bytes %.0f\n", n, fileBytes);
  std::printf("structures %s: record bytes %.0f\n", n, recordBytes);
  std::printf("structures %s: record bytes per structure %.1f\n", n, recordBytes / structures);
  std::printf("structures %s: Save %.1f ms\n", n, saveSeconds * 1e3);
  std::printf("structures %s: Load %.1f ms\n", n, best.LoadSeconds * 1e3);
  std::printf("structures %s: Load per structure %.3f us\n", n,
              best.LoadSeconds / structures * 1e6);
  // The index maps its large arrays from the system, past malloc: the resident figure
  // below counts them, this one does not.
  std::printf("structures %s: loaded malloc heap per structure %.1f bytes\n", n,
              best.HeapBytes / structures);
  std::printf("structures %s: loaded resident memory / record bytes %.2f (target <= 3)\n", n,
              best.ResidentGrowth / recordBytes);
  std::printf("structures %s: loaded resident memory per structure %.1f bytes\n", n,
              best.ResidentGrowth / structures);
  RunWholePrograms(label, home, structures);
  fs::remove_all(home);
  if (!search) return;
  std::printf("structures %s: search floor (query larger than every structure) %.1f ms\n", n,
              best.FloorSeconds * 1e3);
  for (int q = 0; q < QueryCount; ++q) {
    const char* name = queries[static_cast<std::size_t>(q)].Name.c_str();
    std::printf("structures %s: search %s loose %.1f ms\n", n, name, best.LooseSeconds[q] * 1e3);
    std::printf("structures %s: search %s exact %.1f ms\n", n, name, best.ExactSeconds[q] * 1e3);
    std::printf("structures %s: search %s loose per structure %.3f us\n", n, name,
                best.LooseSeconds[q] / structures * 1e6);
    std::printf("structures %s: search %s exact per structure %.3f us\n", n, name,
                best.ExactSeconds[q] / structures * 1e6);
    std::printf("structures %s: search %s exact / loose %.2f (target <= 1.5)\n", n, name,
                best.ExactSeconds[q] / best.LooseSeconds[q]);
    std::printf("structures %s: search %s loose hits %.0f\n", n, name, best.LooseHits[q]);
    std::printf("structures %s: search %s exact hits %.0f\n", n, name, best.ExactHits[q]);
  }
  std::printf("structures %s: search phenyl loose nested (no progress window) %.1f ms\n", n,
              best.NestedPhenylSeconds * 1e3);
}

void Export(const fs::path& folder, const std::vector<TSample>& samples,
            const std::vector<TQuery>& queries) {
  fs::create_directories(folder);
  std::string sdf;
  for (const TSample& sample : samples) sdf += sample.MolBlock + "$$$$\n";
  karven::SaveFileAtomic((folder / "structures.sdf").string(), sdf);
  // Numbered, so that the anchor takes them in the order of these figures.
  for (std::size_t q = 0; q < queries.size(); ++q)
    karven::SaveFileAtomic(
        (folder / ("query" + std::to_string(q + 1) + "_" + queries[q].Name + ".mol")).string(),
        queries[q].MolText);
}

}  // namespace

namespace {

// --load FILE: loads the index in this fresh process, whose heap holds nothing yet,
// and prints the time and the growth of the resident memory. The best of `runs` loads.
int LoadAlone(const std::string& path, int runs) {
  double best = 1e30, grown = 0;
  for (int run = 0; run < runs; ++run) {
    const double before = ResidentBytes();
    TConIndex index;
    const auto start = Clock::now();
    index.Load(path);
    best = std::min(best, Seconds(start));
    grown = ResidentBytes() - before;
  }
  std::printf("%.6f %.0f\n", best, grown);
  return 0;
}

// The program whose --load times the load in a new process: this one, unless --loader
// names another build's bench (whose loader is then the one timed).
std::string Loader;

// Runs LoadAlone in a new process of the loader.
bool LoadInNewProcess(const std::string& path, double& seconds, double& grown) {
  const std::string loader = Loader.empty() ? fs::read_symlink("/proc/self/exe").string() : Loader;
  std::FILE* output = ::popen(("'" + loader + "' --load '" + path + "'").c_str(), "r");
  if (output == nullptr) return false;
  const bool read = std::fscanf(output, "%lf %lf", &seconds, &grown) == 2;
  return ::pclose(output) == 0 && read;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--load") {
    karven::TTerminalFrontEnd frontEnd(stderr, stderr);
    return LoadAlone(argv[2], 3);
  }
  if (argc >= 3 && std::string_view(argv[1]) == "--whole-programs") {
    // --whole-programs HOME [--loader PROGRAM]: the whole-program rows over the
    // cindex.dat that HOME holds, as an update wrote it.
    if (argc == 5 && std::string_view(argv[3]) == "--loader") Loader = argv[4];
    karven::TTerminalFrontEnd frontEnd(stderr, stderr);
    const fs::path home = argv[2];
    const double structures = InChild([&home] {
      TConIndex index;
      index.Load((home / "cindex.dat").string());
      return static_cast<double>(index.Count());
    });
    if (structures <= 0) {
      std::fprintf(stderr, "no structures in %s\n", (home / "cindex.dat").c_str());
      return 1;
    }
    RunWholePrograms(std::to_string(static_cast<long>(structures)), home,
                     static_cast<int>(structures));
    return 0;
  }
  // Log lines of the readers ("Cannot load: ...") are not figures: they go nowhere.
  std::FILE* log = std::fopen("/dev/null", "w");
  karven::TTerminalFrontEnd frontEnd(log != nullptr ? log : stderr, stderr);
  std::vector<int> sizes;
  std::string exportFolder;
  bool search = true;
  std::string saveFile;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--export" && i + 1 < argc)
      exportFolder = argv[++i];
    else if (std::string_view(argv[i]) == "--no-search")
      search = false;
    else if (std::string_view(argv[i]) == "--save" && i + 1 < argc)
      saveFile = argv[++i];
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {10'000, 100'000, 1'000'000};

  const fs::path folder =
      fs::temp_directory_path() / ("karven-conindex-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  karven::TOrganiser organiser(nullptr, karven::ProgramFolder());
  TMolecule& molecule = *organiser.NewMolecule();
  const fs::path data = fs::path(KARVEN_SHARED_DATA) / "structures";
  int skipped = 0;
  const std::vector<TSample> samples = ReadSamples(data, folder, molecule, skipped);

  std::vector<TQuery> queries(QueryCount);
  queries[0] = {std::string("atom_") + AtomQuerySymbol, AtomQueryText(), {}};
  queries[PhenylQuery] = {"phenyl", PhenylQueryText(), {}};
  queries[2] = {"naphthalene", NaphthaleneQueryText(), {}};
  queries[3] = {
      "fragment12", FragmentQueryText((data / "shelx" / FragmentSource).string(), molecule), {}};
  if (samples.empty() || queries[3].MolText.empty()) {
    std::fprintf(stderr, "no structures read from %s\n", data.c_str());
    return 1;
  }
  for (TQuery& query : queries) BuildQueryNet(query, molecule);
  if (!saveFile.empty()) {
    // --save FILE N: the cindex.dat of N structures alone, for runs by hand.
    TConIndex index;
    FillIndex(index, samples, sizes.empty() ? 10'000 : sizes.front());
    index.Save(saveFile);
    fs::remove_all(folder);
    return 0;
  }

  if (!exportFolder.empty()) {
    Export(exportFolder, samples, queries);
    std::printf("exported %zu structures and %d queries to %s\n", samples.size(), QueryCount,
                exportFolder.c_str());
    fs::remove_all(folder);
    return 0;
  }

  std::size_t nodes = 0, links = 0, largest = 0;
  for (const TSample& sample : samples) {
    nodes += sample.Net.Nodes.size();
    links += sample.Net.Links.size();
    largest = std::max(largest, sample.Net.Nodes.size());
  }
  std::printf("real structures read %zu\n", samples.size());
  std::printf("real structures skipped %d\n", skipped);
  std::printf("real structures mean atoms %.1f\n", static_cast<double>(nodes) / samples.size());
  std::printf("real structures mean bonds %.1f\n", links / 2.0 / samples.size());
  std::printf("real structures largest atoms %zu\n", largest);
  for (const TQuery& query : queries)
    std::printf("query %s atoms %d\n", query.Name.c_str(), query.Net.NodeCount());

  // Hits among the distinct structures, to compare with RDKit's on the same molecules.
  {
    TConIndex index;
    FillIndex(index, samples, static_cast<int>(samples.size()));
    for (TQuery& query : queries) {
      karven::TConHits loose, exact;
      index.SearchStructure(nullptr, query.Net, true, loose);
      index.SearchStructureExact(query.Net, true, exact);
      std::printf("real structures %s loose hits %zu\n", query.Name.c_str(), loose.size());
      std::printf("real structures %s exact hits %zu\n", query.Name.c_str(), exact.size());
    }
  }

  // The floor: a chain one atom longer than the largest structure, which every
  // structure refuses on its node count before anything else.
  TNet floorQuery;
  {
    molecule.Clear();
    const karven::TAtomIni* carbon = organiser.FindElement("C");
    karven::TSAtom* previous = nullptr;
    for (std::size_t i = 0; i <= largest; ++i) {
      karven::TSAtom* atom = molecule.AddAtom("C", carbon, {});
      if (previous != nullptr) molecule.AddBond(previous, atom);
      previous = atom;
    }
    floorQuery.Build(molecule);
  }

  for (int structures : sizes)
    if (structures > 0) Run(structures, samples, queries, floorQuery, folder, search);
  fs::remove_all(folder);
  return 0;
}
