// karven-cli structure, title, conindex-update and net as a user runs them, on
// structure files and archives written for the test and on the shared data.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "connectivity/conindex.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "storage/ciffile.h"
#include "storage/stream.h"
#include "support/run_process.h"
#include "support/shared_data.h"
#include "support/temp_env.h"
#include "tools/test_archives.h"
#include "workspace/structure_search.h"
#include "workspace/workspace.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProgram;
using test::TTempEnvironment;
using test::WriteFile;

using TLines = std::vector<std::string>;

// A SHELX file with these atom lines in a cubic cell of 10 Angstrom. SFAC makes type 1
// carbon, 2 nitrogen and 3 oxygen; 0.15 along a is 1.5 Angstrom, a bond.
std::string StructureIns(const std::string& title, const std::string& atoms) {
  return "TITL " + title + "\nCELL 0.71073 10 10 10 90 90 90\nLATT 1\nSFAC C N O\n" + atoms +
         "END\n";
}
const std::string ChainIns = StructureIns("Chain",
                                          "C1 1 0.10 0.20 0.30 11.0 0.05\n"
                                          "C2 1 0.25 0.20 0.30 11.0 0.05\n"
                                          "O1 3 0.39 0.20 0.30 11.0 0.05\n");  // C-C-O
const std::string PairIns = StructureIns("Nickel pair",
                                         "C1 1 0.10 0.20 0.30 11.0 0.05\n"
                                         "C2 1 0.25 0.20 0.30 11.0 0.05\n");  // C-C
const std::string AmineIns = StructureIns("Ni amine",
                                          "N1 2 0.10 0.20 0.30 11.0 0.05\n"
                                          "C1 1 0.247 0.20 0.30 11.0 0.05\n");  // N-C

// An MDL MOL (V2000) text of these atoms, 1.5 Angstrom apart along x, and these bonds
// between atom numbers counted from 1.
std::string MolText(const TLines& symbols, const std::vector<std::pair<int, int>>& bonds) {
  char line[128];
  std::string text = "\n  test\n\n";
  std::snprintf(line, sizeof line, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000\n", symbols.size(),
                bonds.size());
  text += line;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    std::snprintf(line, sizeof line,
                  "%10.4f    0.0000    0.0000 %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", 1.5 * i,
                  symbols[i].c_str());
    text += line;
  }
  for (const auto& [first, second] : bonds) {
    std::snprintf(line, sizeof line, "%3d%3d  1  0\n", first, second);
    text += line;
  }
  return text + "M  END\n";
}

TLines Sorted(TLines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TLines SortedLines(const std::string& text) {
  TLines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return Sorted(std::move(lines));
}

// chain.ins, pair.ins and an archive holding run/chain.ins and run/amine.ins, indexed
// into the home folder's index.dat. Returns the folder as the index holds it.
std::string IndexTree(const TTempEnvironment& env) {
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "chain.ins", ChainIns);
  WriteFile(tree + "pair.ins", PairIns);
  test::WriteArchive(tree + "set.zip", {{"run/chain.ins", ChainIns}, {"run/amine.ins", AmineIns}});
  const auto update = RunProgram("karven-cli", {"update", tree});
  EXPECT_EQ(update.ExitCode, 0) << update.Err;
  return tree;
}

// Runs the structure search for `mol`, written to a file of the test.
test::TProcessResult SearchStructure(const TTempEnvironment& env, const std::string& mol) {
  WriteFile(env.Root() + "query.mol", mol);
  return RunProgram("karven-cli", {"structure", env.Root() + "query.mol"});
}

TEST(CliStructure, FindsTheStructuresThatHoldTheQueryAndBuildsTheIndex) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const std::string chain = tree + "chain.ins", pair = tree + "pair.ins";
  const std::string memberChain = "run/chain.ins{" + tree + "set.zip}";
  const std::string memberAmine = "run/amine.ins{" + tree + "set.zip}";
  ASSERT_FALSE(fs::exists(env.Home() + "cindex.dat"));
  struct TCase {
    std::string name, mol;
    TLines hits;
  };
  const TCase cases[] = {
      {"C-O", MolText({"C", "O"}, {{1, 2}}), {chain, memberChain}},
      {"C-C", MolText({"C", "C"}, {{1, 2}}), {chain, pair, memberChain}},
      {"C-C-O", MolText({"C", "C", "O"}, {{1, 2}, {2, 3}}), {chain, memberChain}},
      {"C-N", MolText({"N", "C"}, {{1, 2}}), {memberAmine}},
      {"O-O", MolText({"O", "O"}, {{1, 2}}), {}},
      {"C-C-C", MolText({"C", "C", "C"}, {{1, 2}, {2, 3}}), {}},
      // The V3000 table of C-O, its atoms numbered backwards.
      {"C-O in V3000",
       "\n  test\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
       "M  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\nM  V30 2 C 0 0 0 0\nM  V30 1 O 1.4 0 0 0\n"
       "M  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 2 1\nM  V30 END BOND\nM  V30 END CTAB\n"
       "M  END\n",
       {chain, memberChain}},
  };
  for (const TCase& c : cases) {
    const auto result = SearchStructure(env, c.mol);
    EXPECT_EQ(result.ExitCode, 0) << c.name << ": " << result.Err;
    EXPECT_EQ(SortedLines(result.Out), Sorted(c.hits)) << c.name;
    EXPECT_TRUE(fs::exists(env.Home() + "cindex.dat")) << "built by the first search";
  }
}

// A five-ring of N and four C with a methyl on the N: it holds the branched chain
// N(C)(C)C-C-C, whose end the ring brings one layer closer to the N than the chain has
// it, so that the radial paths do not find it there.
const std::string RingIns = StructureIns("Ring",
                                         "N1 2 0.5000 0.6276 0.3000 11.0 0.05\n"
                                         "C1 1 0.3786 0.5394 0.3000 11.0 0.05\n"
                                         "C4 1 0.4250 0.3968 0.3000 11.0 0.05\n"
                                         "C5 1 0.5750 0.3968 0.3000 11.0 0.05\n"
                                         "C2 1 0.6214 0.5394 0.3000 11.0 0.05\n"
                                         "C3 1 0.5000 0.7776 0.3000 11.0 0.05\n");

TEST(CliStructure, AQueryWithoutAtomsFailsWithAMessageInsteadOfFindingNothing) {
  TTempEnvironment env;
  IndexTree(env);
  struct TCase {
    std::string name, mol, message;
  };
  const TCase cases[] = {
      {"no atoms", MolText({}, {}), ""},
      {"not a MOL text", "hello\n", ""},
      {"V3000 atom list",
       "\n  test\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
       "M  V30 BEGIN ATOM\nM  V30 1 C 0 0 0 0\nM  V30 2 [N,O] 1.4 0 0 0\nM  V30 END ATOM\n"
       "M  V30 END CTAB\nM  END\n",
       "Error: MDL MOL V3000 file: an atom type that is no element (atom lists, query and pseudo "
       "atoms are not read): [N,O]\n"},
  };
  for (const TCase& c : cases) {
    const auto result = SearchStructure(env, c.mol);
    EXPECT_EQ(result.ExitCode, 1) << c.name;
    EXPECT_EQ(result.Out, "") << c.name;
    EXPECT_EQ(result.Err, c.message + "karven-cli: " + env.Root() +
                              "query.mol: no atom to search for (an MDL MOL file is expected)\n")
        << c.name;
  }
}

TEST(CliStructure, ExactByDefaultAndTheRadialPathsWithLoose) {
  TTempEnvironment env;
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "a_chain.ins", ChainIns);
  WriteFile(tree + "b_ring.ins", RingIns);
  WriteFile(tree + "c_ring.ins", RingIns);
  ASSERT_EQ(RunProgram("karven-cli", {"update", tree}).ExitCode, 0);
  const std::string query = env.Root() + "query.mol";
  struct TCase {
    std::string name, mol;
    TLines exact, loose;  // sorted
  } cases[] = {
      {"branched chain",
       MolText({"N", "C", "C", "C", "C", "C"}, {{1, 2}, {1, 3}, {1, 4}, {2, 5}, {5, 6}}),
       {tree + "b_ring.ins", tree + "c_ring.ins"},
       {}},
      {"C-C",
       MolText({"C", "C"}, {{1, 2}}),
       {tree + "a_chain.ins", tree + "b_ring.ins", tree + "c_ring.ins"},
       {tree + "a_chain.ins", tree + "b_ring.ins", tree + "c_ring.ins"}},
  };
  for (const TCase& c : cases) {
    WriteFile(query, c.mol);
    for (const bool loose : {false, true}) {
      SCOPED_TRACE(c.name + (loose ? " --loose" : ""));
      const auto result = loose ? RunProgram("karven-cli", {"structure", "--loose", query})
                                : RunProgram("karven-cli", {"structure", query});
      EXPECT_EQ(result.ExitCode, 0) << result.Err;
      EXPECT_EQ(SortedLines(result.Out), loose ? c.loose : c.exact);
    }
  }
}

TEST(CliStructure, HitsThatLeftTheCellIndexStillPrint) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const std::string query = MolText({"C", "C"}, {{1, 2}});
  const auto before = SearchStructure(env, query);
  ASSERT_EQ(before.ExitCode, 0) << before.Err;
  ASSERT_EQ(SortedLines(before.Out),
            Sorted({"run/chain.ins{" + tree + "set.zip}", tree + "chain.ins", tree + "pair.ins"}));
  // Without cell records, the plain files and the member come from cindex.dat alone.
  ASSERT_EQ(RunProgram("karven-cli", {"clear"}).ExitCode, 0);
  const auto after = SearchStructure(env, query);
  EXPECT_EQ(after.ExitCode, 0) << after.Err;
  EXPECT_EQ(after.Out, before.Out);
}

TEST(CliTitle, FindsTheUpperCasedTextByteForByte) {
  TTempEnvironment env;
  // Titles as an index of other versions may hold them: one in mixed case.
  TConIndex index;
  const auto add = [](TConIndex& to, const std::string& title, const std::string& name) {
    to.Add(title, name, 0, TNet());
  };
  add(index, "Ni complex", "/data/Mixed.cif");
  add(index, "UNIT", "/data/unit.cif");
  add(index, "NICKEL", "/data/nickel.cif");
  index.Zips.push_back(std::make_unique<TConZip>());
  index.Zips.back()->FileName = "/data/Set.zip";
  add(index.Zips.back()->Members, "NICKEL SALT", "run/salt.cif");
  fs::create_directories(env.Home());
  index.Save(env.Home() + "cindex.dat");

  const std::string all = "/data/unit.cif\n/data/nickel.cif\nrun/salt.cif{/data/Set.zip}\n";
  struct TCase {
    std::string text, out;
  };
  const TCase cases[] = {
      {"ni", all},        {"NI", all}, {"Ni", all}, {"ckel s", "run/salt.cif{/data/Set.zip}\n"},
      {"NI COMPLEX", ""}, {"x", ""},
  };
  for (const TCase& c : cases) {
    const auto result = RunProgram("karven-cli", {"title", c.text});
    EXPECT_EQ(result.ExitCode, 0) << c.text << ": " << result.Err;
    EXPECT_EQ(result.Out, c.out) << c.text;
  }
}

TEST(CliTitle, SearchesTheTitlesTheReadersGave) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const auto result = RunProgram("karven-cli", {"title", "ni"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(SortedLines(result.Out),
            Sorted({"run/amine.ins{" + tree + "set.zip}", tree + "pair.ins"}));
}

TEST(CliTitle, ADamagedConnectivityIndexIsKeptAsideAndBuiltAgain) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const std::string path = env.Home() + "cindex.dat";
  ASSERT_EQ(RunProgram("karven-cli", {"title", "ni"}).ExitCode, 0);
  // A neighbour number outside its net, in the first structure with bonds.
  TConIndex index;
  ASSERT_TRUE(index.Load(path));
  for (auto& file : index.Files)
    if (TNet net = index.NetOf(file); !net.Links.empty()) {
      net.Links[0] = 99;
      index.SetNet(file, net);
      break;
    }
  index.Save(path);
  const std::string damaged = ReadFile(path);

  const auto result = RunProgram("karven-cli", {"title", "ni"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  const TLines hits = Sorted({"run/amine.ins{" + tree + "set.zip}", tree + "pair.ins"});
  EXPECT_EQ(SortedLines(result.Out), hits);
  const std::string said = std::string(MsgConIndexRebuilt) + path;
  const std::string& logged = result.Err;
  EXPECT_NE(logged.find(said), std::string::npos) << logged;
  EXPECT_EQ(logged.find("List index out of bounds"), std::string::npos) << logged;
  std::string kept;
  for (const auto& entry : fs::directory_iterator(env.Home()))
    if (entry.path().filename().string().starts_with("cindex.dat.damaged-"))
      kept = entry.path().string();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(ReadFile(kept), damaged);
  EXPECT_NE(logged.find(std::string(MsgDamagedKept) + path + MsgDamagedKeptAs + kept),
            std::string::npos);
  // The new file reads whole, and the next search finds what the first one did.
  TConIndex rebuilt;
  EXPECT_TRUE(rebuilt.Load(path));
  const auto again = RunProgram("karven-cli", {"title", "ni"});
  EXPECT_EQ(again.ExitCode, 0);
  EXPECT_EQ(SortedLines(again.Out), hits);
  EXPECT_EQ(again.Err, "");

  // Cut short inside its records, the update keeps it aside too and reads again what
  // it lost, the archive's members included.
  for (const auto& entry : fs::directory_iterator(env.Home()))
    if (entry.path().filename().string().starts_with("cindex.dat.damaged-")) fs::remove(entry);
  const std::string cut = ReadFile(path).substr(0, 60);
  WriteFile(path, cut);
  const auto update = RunProgram("karven-cli", {"conindex-update"});
  EXPECT_EQ(update.ExitCode, 0) << update.Err;
  EXPECT_NE(update.Out.find("count: 4\n"), std::string::npos) << update.Out;
  EXPECT_NE((update.Out + update.Err).find(said), std::string::npos);
  std::string keptCut;
  for (const auto& entry : fs::directory_iterator(env.Home()))
    if (entry.path().filename().string().starts_with("cindex.dat.damaged-"))
      keptCut = entry.path().string();
  ASSERT_FALSE(keptCut.empty());
  EXPECT_EQ(ReadFile(keptCut), cut);
  EXPECT_TRUE(rebuilt.Load(path));
  EXPECT_EQ(rebuilt.Count(), 4);
}

// A hit as "path|archive", from a json object or a tsv row.
TLines JsonHits(const std::string& text) {
  TLines hits;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text));
  EXPECT_TRUE(document.isArray()) << text;
  for (const QJsonValue& value : document.array())
    hits.push_back(value["path"].toString().toStdString() + "|" +
                   value["archive"].toString().toStdString());
  return Sorted(std::move(hits));
}

// A home that cannot be written: the searches that build cindex.dat print their hits
// and say on stderr that the index was not saved, with success.
TEST(CliTitle, AReadOnlyHomeStillPrintsTheHitsOfTheIndexBuilt) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const TLines chainHits = {tree + "chain.ins", "run/chain.ins{" + tree + "set.zip}"};
  EXPECT_EXIT(
      {
        test::BecomeUnprivileged(env.Root());
        ::chmod(env.Home().c_str(), 0555);
        const auto title = RunProgram("karven-cli", {"title", "chain"});
        WriteFile(env.Root() + "query.mol", MolText({"C", "O"}, {{1, 2}}));
        const auto structure = RunProgram("karven-cli", {"structure", env.Root() + "query.mol"});
        bool ok = !fs::exists(env.Home() + "cindex.dat");
        for (const auto* result : {&title, &structure}) {
          std::fprintf(stderr, "%d [%s] %s\n", result->ExitCode, result->Out.c_str(),
                       result->Err.c_str());
          ok = ok && result->ExitCode == 0 && SortedLines(result->Out) == Sorted(chainHits) &&
               result->Err.find(MsgConIndexNotSaved + env.Home() + "cindex.dat") !=
                   std::string::npos;
        }
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(CliTitle, StructureAndTitleHitsAsTsvAndJson) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const TLines titled = Sorted({"run/amine.ins|" + tree + "set.zip", tree + "pair.ins|"});
  const auto json = RunProgram("karven-cli", {"title", "ni", "--format=json"});
  EXPECT_EQ(json.ExitCode, 0) << json.Err;
  EXPECT_EQ(JsonHits(json.Out), titled);
  const auto tsv = RunProgram("karven-cli", {"title", "--format", "tsv", "ni"});
  EXPECT_EQ(tsv.Out.rfind("path\tarchive\n", 0), 0u) << tsv.Out;
  TLines rows = SortedLines(tsv.Out.substr(std::string("path\tarchive\n").size()));
  for (std::string& row : rows) std::replace(row.begin(), row.end(), '\t', '|');
  EXPECT_EQ(rows, titled);
  const auto nul = RunProgram("karven-cli", {"title", "ni", "-0"});
  EXPECT_EQ(std::count(nul.Out.begin(), nul.Out.end(), '\0'), 2);
  EXPECT_EQ(nul.Out.find('\n'), std::string::npos);

  WriteFile(env.Root() + "query.mol", MolText({"C", "O"}, {{1, 2}}));
  const auto structure =
      RunProgram("karven-cli", {"structure", env.Root() + "query.mol", "--format", "json"});
  EXPECT_EQ(structure.ExitCode, 0) << structure.Err;
  EXPECT_EQ(JsonHits(structure.Out),
            Sorted({"run/chain.ins|" + tree + "set.zip", tree + "chain.ins|"}));
}

TEST(CliConIndexUpdate, PicksUpANewFileThatASearchDoesNot) {
  TTempEnvironment env;
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "chain.ins", ChainIns);
  ASSERT_EQ(RunProgram("karven-cli", {"update", tree}).ExitCode, 0);
  const std::string query = MolText({"C", "C"}, {{1, 2}});
  EXPECT_EQ(SearchStructure(env, query).Out, tree + "chain.ins\n");

  WriteFile(tree + "pair.ins", PairIns);
  ASSERT_EQ(RunProgram("karven-cli", {"update", tree}).ExitCode, 0);
  EXPECT_EQ(SearchStructure(env, query).Out, tree + "chain.ins\n") << "cindex.dat as saved";
  const auto update = RunProgram("karven-cli", {"conindex-update"});
  EXPECT_EQ(update.ExitCode, 0) << update.Err;
  EXPECT_EQ(update.Out, std::string(MsgConUpdateSummary) +
                            "1 added, 0 changed, 0 removed, 0 skipped, 0 unreadable, "
                            "1 unchanged; messages about single files: 0\ncount: 2\n");
  EXPECT_EQ(SortedLines(SearchStructure(env, query).Out),
            (TLines{tree + "chain.ins", tree + "pair.ins"}));
}

// Index files that never end (/dev/zero), wait for a writer (a FIFO) or claim 2^31 - 1
// records in a sparse file of that size: the searches and the updates pass over them
// without running out of memory or waiting, and find what the real index holds.
TEST(CliConIndexUpdate, IndexFilesThatAreNoRegularFilesOrHoldOnlyZerosArePassedOver) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  const std::string fifo = env.Root() + "fifo", sparse = env.Root() + "sparse.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    TIniStream header;
    header.WriteDouble(0);
    header.WriteInt(INT32_MAX);
    header.SaveToFile(sparse);
    fs::resize_file(sparse, 12 + MinFileRecordSize * std::uintmax_t{INT32_MAX});
  }
  TWorkspace workspace;
  workspace.IndexFiles = {workspace.IndexPath, "/dev/zero", fifo, sparse};
  workspace.WriteSettings();
  const auto searchAndUpdate = [&] {
    // A reader that waits or fills the memory ends here instead of at the machine's end.
    ::alarm(120);
    const rlim_t limit = rlim_t{2} << 30;
    const rlimit memory{limit, limit};
    ::setrlimit(RLIMIT_AS, &memory);
    const auto title = RunProgram("karven-cli", {"title", "chain"});
    const auto update = RunProgram("karven-cli", {"conindex-update"});
    const auto cell = RunProgram("karven-cli", {"cell", "10", "10", "10", "90", "90", "90"});
    for (const auto* result : {&title, &update, &cell})
      std::fprintf(stderr, "%d [%s] %s\n", result->ExitCode, result->Out.c_str(),
                   result->Err.c_str());
    return title.ExitCode == 0 &&
           SortedLines(title.Out) ==
               Sorted({tree + "chain.ins", "run/chain.ins{" + tree + "set.zip}"}) &&
           update.ExitCode == 0 && update.Out.find("count: 4") != std::string::npos &&
           update.Out.find(std::string(MsgCannotLoad) + fifo) != std::string::npos &&
           cell.ExitCode == 0 && SortedLines(cell.Out).size() == 4;
  };
  EXPECT_EXIT(std::_Exit(searchAndUpdate() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(CliConIndexUpdate, AnUnchangedRunWritesNothingAndNamesOldFailuresOnlyWhenAsked) {
  TTempEnvironment env;
  const std::string tree = PathKey(env.Root()) + "/tree/";
  WriteFile(tree + "chain.ins", ChainIns);
  // The cell scanner takes values on the line after their tag; the structure has no atoms.
  const std::string empty = tree + "empty.cif";
  WriteFile(empty,
            "data_e\n_cell_length_a\n10\n_cell_length_b\n11\n_cell_length_c\n12\n"
            "_cell_angle_alpha\n90\n_cell_angle_beta\n95\n_cell_angle_gamma\n90\n"
            "_symmetry_space_group_name_H-M 'P 21/c'\n");
  ASSERT_EQ(RunProgram("karven-cli", {"update", tree}).ExitCode, 0);
  const auto first = RunProgram("karven-cli", {"conindex-update"});
  // The summary counts the structure read and the one that gave nothing.
  EXPECT_EQ(first.Out, "Cannot load: " + empty + "\n" + MsgConUpdateSummary +
                           "1 added, 0 changed, 0 removed, 0 skipped, 1 unreadable, "
                           "0 unchanged; messages about single files: 0\ncount: 1\n")
      << first.Err;
  const std::string cindex = env.Home() + "cindex.dat";
  const auto written = fs::last_write_time(cindex);
  const std::string bytes = ReadFile(cindex);

  // The file is replaced whole when saved, so a write would show in its time.
  std::error_code error;
  fs::last_write_time(cindex, written - std::chrono::hours(1), error);
  ASSERT_FALSE(error);
  const auto again = RunProgram("karven-cli", {"conindex-update"});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  const std::string unchanged = std::string(MsgConUpdateSummary) +
                                "0 added, 0 changed, 0 removed, 1 skipped, 0 unreadable, "
                                "1 unchanged; messages about single files: 0\n";
  EXPECT_EQ(again.Out, "Files left out that could not be read before and have not changed: 1\n" +
                           unchanged + "count: 1\n");
  const auto verbose = RunProgram("karven-cli", {"conindex-update", "--verbose"});
  EXPECT_EQ(verbose.Out, "Left out (could not be read before): " + empty +
                             "\nFiles left out that could not be read before and have not "
                             "changed: 1\n" +
                             unchanged + "count: 1\n");
  EXPECT_EQ(fs::last_write_time(cindex), written - std::chrono::hours(1));
  EXPECT_EQ(ReadFile(cindex), bytes);

  // A changed run writes the file again, the same bytes for the same structures.
  WriteFile(tree + "pair.ins", PairIns);
  ASSERT_EQ(RunProgram("karven-cli", {"update", tree}).ExitCode, 0);
  EXPECT_EQ(RunProgram("karven-cli", {"conindex-update"}).Out,
            "Files left out that could not be read before and have not changed: 1\n" +
                std::string(MsgConUpdateSummary) +
                "1 added, 0 changed, 0 removed, 1 skipped, 0 unreadable, 1 unchanged; messages "
                "about single files: 0\ncount: 2\n");
  EXPECT_NE(fs::last_write_time(cindex), written - std::chrono::hours(1));
}

TEST(CliConIndexUpdate, CtrlCStopsTheUpdateAndKeepsWhatItDid) {
  TTempEnvironment env;
  const std::string tree = IndexTree(env);
  // Another process holds the temporary folder, so the update stops at the archive.
  const std::string temp = env.Root() + "cache/karven/cifs_tmp";
  ASSERT_TRUE(fs::is_directory(temp));
  TFileLock other;
  ASSERT_EQ(other.TryAcquire(temp), TFileLock::Acquired);
  const std::string err = env.Root() + "err.txt";
  test::TRunningProgram update("karven-cli", {"conindex-update"}, err);
  ASSERT_TRUE(test::WaitFor(
      [&] {
        return fs::exists(err) &&
               ReadFile(err).find("release the temporary folder") != std::string::npos;
      },
      20000));
  update.Signal(SIGINT);
  EXPECT_EQ(update.Wait(20000), 1);
  other.Release();
  // The plain files were saved; the archive was not reached.
  EXPECT_EQ(SortedLines(RunProgram("karven-cli", {"title", "chain"}).Out),
            (TLines{tree + "chain.ins"}));
  const auto again = RunProgram("karven-cli", {"conindex-update"});
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  // The archive, which the cancelled run did not reach, is added now.
  EXPECT_EQ(again.Out, std::string(MsgConUpdateSummary) +
                           "1 added, 0 changed, 0 removed, 0 skipped, 0 unreadable, "
                           "2 unchanged; messages about single files: 0\ncount: 4\n");
}

TEST(CliNet, PrintsTheStoredFormAndTheNodes) {
  TTempEnvironment env;
  struct TCase {
    std::string name, text, out;
  };
  // Element codes are positions in the element table: H 0, C 5, N 6, O 7.
  const TCase cases[] = {
      // Both nodes have one neighbour; the sort swaps them, so the oxygen comes first.
      {"co.mol", MolText({"C", "O"}, {{1, 2}}),
       "02000000"
       "000007"
       "010005"
       "010000000100"
       "010000000000\n"
       "node\t0\t7\t1\n"
       "node\t1\t5\t0\n"},
      // Degrees 1, 2, 1 in atom order end as O, C, N; N lists its bonds' other atoms.
      {"chain.mol", MolText({"C", "N", "O"}, {{1, 2}, {2, 3}}),
       "03000000"
       "000007"
       "010005"
       "020006"
       "010000000200"
       "010000000200"
       "0200000001000000\n"
       "node\t0\t7\t2\n"
       "node\t1\t5\t2\n"
       "node\t2\t6\t1,0\n"},
      // The reader drops a bond of an atom to itself, so both nodes have no
      // neighbours; the sort still swaps them.
      {"lone.mol", MolText({"O", "H"}, {{1, 1}}),
       "02000000"
       "000000"
       "010007"
       "00000000"
       "00000000\n"
       "node\t0\t0\t\n"
       "node\t1\t7\t\n"},
      {"empty.mol", MolText({}, {}), "00000000\n"},
      {"pair.ins", PairIns,
       "02000000"
       "000005"
       "010005"
       "010000000100"
       "010000000000\n"
       "node\t0\t5\t1\n"
       "node\t1\t5\t0\n"},
  };
  for (const TCase& c : cases) {
    WriteFile(env.Root() + c.name, c.text);
    const auto result = RunProgram("karven-cli", {"net", env.Root() + c.name});
    EXPECT_EQ(result.ExitCode, 0) << c.name << ": " << result.Err;
    EXPECT_EQ(result.Out, c.out) << c.name;
  }
}

TEST(CliStructureCommands, UsageErrorsAndFilesThatCannotBeRead) {
  TTempEnvironment env;
  for (const auto& args : std::vector<TLines>{{"structure"},
                                              {"structure", "a.mol", "b.mol"},
                                              {"structure", "--fast", "a.mol"},
                                              {"title"},
                                              {"title", "a", "b"},
                                              {"conindex-update", "now"},
                                              {"net"},
                                              {"net", "a.mol", "b.mol"}}) {
    const auto result = RunProgram("karven-cli", args);
    EXPECT_EQ(result.ExitCode, 2) << args[0] << " " << args.size();
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find("karven-cli --help"), std::string::npos) << result.Err;
  }
  // An empty title is the dialog's warning; like a missing argument, nothing is done.
  const auto empty = RunProgram("karven-cli", {"title", ""});
  EXPECT_EQ(empty.ExitCode, 2);
  EXPECT_EQ(empty.Err, "Warning: Please, enter some text to search!\n");

  WriteFile(env.Root() + "notes.txt", "C1 1 0 0 0\n");
  fs::create_directories(env.Root() + "folder.mol");
  struct TCase {
    TLines args;
    std::string errPart;
  };
  const TCase cases[] = {
      {{"structure", env.Root() + "gone.mol"}, "gone.mol"},
      {{"structure", env.Root() + "folder.mol"}, "folder.mol"},
      {{"net", env.Root() + "gone.mol"}, "gone.mol"},
      {{"net", env.Root() + "notes.txt"}, "no structure reader"},
  };
  for (const TCase& c : cases) {
    const auto result = RunProgram("karven-cli", c.args);
    EXPECT_EQ(result.ExitCode, 1) << c.args[1];
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find(c.errPart), std::string::npos) << result.Err;
  }
  EXPECT_FALSE(fs::exists(env.Home() + "cindex.dat")) << "no index is built for a failed query";
}

// The nets of the real files keep their invariants: the stored form has the size its
// nodes and neighbours take, degrees ascend, and every bond is listed from both ends.
TEST(CliNet, RealStructureFilesGiveConsistentNets) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  int files = 0;
  for (const std::string& path : test::SharedStructureFiles(data)) {
    SCOPED_TRACE(path);
    ++files;
    const auto result = RunProgram("karven-cli", {"net", path});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    std::istringstream out(result.Out);
    std::string hex;
    std::getline(out, hex);
    std::vector<std::vector<int>> neighbours;
    for (std::string line; std::getline(out, line);) {
      std::istringstream fields(line);
      std::string tag, position, element, list;
      std::getline(fields, tag, '\t');
      std::getline(fields, position, '\t');
      std::getline(fields, element, '\t');
      std::getline(fields, list, '\t');
      ASSERT_EQ(tag, "node");
      ASSERT_EQ(position, std::to_string(neighbours.size()));
      neighbours.emplace_back();
      std::istringstream items(list);
      for (std::string item; std::getline(items, item, ',');)
        neighbours.back().push_back(std::stoi(item));
    }
    std::size_t links = 0;
    for (std::size_t i = 0; i < neighbours.size(); ++i) {
      links += neighbours[i].size();
      if (i > 0) {
        EXPECT_LE(neighbours[i - 1].size(), neighbours[i].size());
      }
      for (const int j : neighbours[i]) {
        ASSERT_GE(j, 0);
        ASSERT_LT(static_cast<std::size_t>(j), neighbours.size());
        const std::vector<int>& back = neighbours[static_cast<std::size_t>(j)];
        EXPECT_EQ(std::count(neighbours[i].begin(), neighbours[i].end(), j),
                  std::count(back.begin(), back.end(), static_cast<int>(i)));
      }
    }
    EXPECT_EQ(hex.size(), 2 * (4 + 7 * neighbours.size() + 2 * links));
  }
  EXPECT_GT(files, 40);
}

// On the shared data: each hit of a real query is also a hit of a fragment of it, and
// prints as a path or as a member with its archive.
TEST(CliStructure, RealQueriesFindTheirHitsAmongThoseOfAFragment) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  const std::string structures = data + "structures/";
  const auto update = RunProgram(
      "karven-cli", {"update", structures + "cif", structures + "shelx", structures + "zip"});
  ASSERT_EQ(update.ExitCode, 0) << update.Err;
  const auto fragment = SearchStructure(env, MolText({"C", "C"}, {{1, 2}}));
  ASSERT_EQ(fragment.ExitCode, 0) << fragment.Err;
  const TLines fragmentHits = SortedLines(fragment.Out);
  // An O-C-C(=O)-O fragment and a C-C-C-C-S-C-C chain: both hold a C-C bond.
  for (const char* name : {"first_200.props_165.mol", "first_200.props_018.mol"}) {
    SCOPED_TRACE(name);
    const auto result = RunProgram("karven-cli", {"structure", structures + "mol/" + name});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    const TLines hits = SortedLines(result.Out);
    EXPECT_FALSE(hits.empty());
    EXPECT_TRUE(std::includes(fragmentHits.begin(), fragmentHits.end(), hits.begin(), hits.end()));
    // A path, or a member name with its archive's path in braces.
    for (const std::string& hit : hits) {
      const std::size_t brace = hit.find('{');
      if (brace == std::string::npos) {
        EXPECT_TRUE(FileExists(hit)) << hit;
      } else {
        ASSERT_EQ(hit.back(), '}') << hit;
        EXPECT_TRUE(FileExists(hit.substr(brace + 1, hit.size() - brace - 2))) << hit;
      }
    }
  }
}

}  // namespace
}  // namespace karven
