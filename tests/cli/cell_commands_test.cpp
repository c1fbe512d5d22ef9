// karven-cli reduce, cell and read-cell as a script runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "storage/ciffile.h"
#include "support/cells.h"
#include "support/run_process.h"
#include "support/shared_data.h"
#include "support/temp_env.h"

namespace karven {
namespace {

using test::RunProgram;
using test::TTempEnvironment;

TEST(CliReduce, PrintsTheCellAndItsNiggliCell) {
  TTempEnvironment env;
  auto text = RunProgram("karven-cli", {"reduce", "10", "12", "8", "90", "100", "90", "c"});
  EXPECT_EQ(text.ExitCode, 0);
  EXPECT_EQ(text.Out,
            "Cell: a=10.0000, b=12.0000, c=8.0000; alpha=90.0000, beta=100.0000, gamma=90.0000;\n"
            "Niggli Cell: a=7.8102, b=7.8102, c=8.0000; alpha=96.3826, beta=96.3826, "
            "gamma=100.3889;\n");
  EXPECT_EQ(text.Err, "");

  auto raw = RunProgram("karven-cli", {"reduce", "--raw", "10", "10", "10", "90", "90", "90"});
  EXPECT_EQ(raw.ExitCode, 0);
  // Full precision: the angles come back from acos of a vanishing negative cosine.
  EXPECT_EQ(raw.Out, "10\t10\t10\t90.000000000000014\t90.000000000000014\t90.000000000000014\n");

  // Blanks around a number, exponents and a standard uncertainty in brackets are
  // numbers as a CIF writes them; the decimal comma is a decimal mark, as in the window.
  auto written = RunProgram("karven-cli",
                            {"reduce", "--raw", " 10 ", "1e1", "10(3)", "+90,0", "9.0E+1", "90."});
  EXPECT_EQ(written.ExitCode, 0) << written.Err;
  EXPECT_EQ(written.Out, raw.Out);
}

// A typing slip is a usage error naming the argument, never the number its prefix is.
TEST(CliNumbers, AnArgumentThatIsNotWhollyANumberIsAUsageError) {
  TTempEnvironment env;
  const std::vector<std::string> cubic = {"10", "10", "10", "90", "90", "90"};
  struct TCase {
    std::vector<std::string> args;
    std::string message;
  };
  const TCase cases[] = {
      {{"reduce", "10,5.1", "10", "10", "90", "90", "90"}, "argument A: '10,5.1' is not a number"},
      {{"reduce", "10", "10", "10", "90", "90", "abc"}, "argument GAMMA: 'abc' is not a number"},
      {{"cell", "10", "1e1x", "10", "90", "90", "90"}, "argument B: '1e1x' is not a number"},
      {{"cell", "10", "10", "10", "90", "90", "90", "--deviation", "1%"},
       "option --deviation: '1%' is not a number"},
      {{"cell", "10", "10", "10", "90", "90", "90", "--deviation="},
       "option --deviation: '' is not a number"},
      {{"cell", "10", "10", "10", " ", "90", "90"}, "argument ALPHA: ' ' is not a number"},
      {{"cell", "10", "10", "10", "90(", "90", "90"}, "argument ALPHA: '90(' is not a number"},
      {{"cell", "10", "10", "10", "90", "-", "90"}, "argument BETA: '-' is not a number"},
      {{"cell", "10", "10", "10", "90", "90", "."}, "argument GAMMA: '.' is not a number"},
      {{"update", "--limit", "1.5", "--list"}, "option --limit: '1.5' is not a whole number"},
      {{"update", "--limit=abc", "--list"}, "option --limit: 'abc' is not a whole number"},
      {{"update", "--limit", "0", "--list"},
       "option --limit: '0' is not a whole number of at least 1"},
      {{"update", "--limit=-5", "--list"},
       "option --limit: '-5' is not a whole number of at least 1"},
      {{"render", "x.cif", "--png", "x.png", "--size="},
       "--size takes WIDTHxHEIGHT in pixels, each from 1 to 16384"},
  };
  for (const TCase& c : cases) {
    auto result = RunProgram("karven-cli", c.args);
    EXPECT_EQ(result.ExitCode, 2) << c.message;
    EXPECT_EQ(result.Out, "") << c.message;
    EXPECT_EQ(result.Err, "karven-cli: " + c.message + "\nTry 'karven-cli --help'.\n");
  }
  // Negative numbers stay arguments, and reach the query as such.
  auto negative = RunProgram("karven-cli", {"reduce", "-10", "10", "10", "90", "90", "90"});
  EXPECT_EQ(negative.ExitCode, 0) << negative.Err;
  EXPECT_EQ(negative.Out.rfind("Cell: a=-10.0000, b=10.0000,", 0), 0u) << negative.Out;
}

TEST(CliReduce, FailuresAndUsageErrors) {
  TTempEnvironment env;
  // A cell that cannot be reduced: the message, the values the record holds, status 1.
  auto failed = RunProgram("karven-cli", {"reduce", "10", "10", "10", "90", "90", "90", "9"});
  EXPECT_EQ(failed.ExitCode, 2);  // 9 is no lattice letter
  auto bad = RunProgram("karven-cli", {"reduce", "10", "10", "10", "90", "90", "0"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_EQ(bad.Err, "Error: Cannot evaluate the niggli cell...\n");
  EXPECT_EQ(bad.Out.rfind("Cell: a=10.0000, b=10.0000, c=10.0000; alpha=90.0000, beta=90.0000, "
                          "gamma=0.0000;\nNiggli Cell: ",
                          0),
            0u);

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"reduce", "10", "10", "10", "90", "90"},
           {"reduce", "10", "10", "10", "90", "90", "90", "X"},
           {"reduce", "10", "10", "10", "90", "90", "90", "--frobnicate"},
           {"reduce", "10", "10", "10", "90", "90", ""}}) {
    auto result = RunProgram("karven-cli", args);
    EXPECT_EQ(result.ExitCode, 2) << args.back();
    EXPECT_EQ(result.Out, "") << args.back();
    EXPECT_NE(result.Err, "") << args.back();
  }
}

// An index file of a cubic structure, a monoclinic C one and an archive member.
void WriteIndex(const std::string& path, const std::string& prefix) {
  using test::AddRecord, test::MakeCell;
  TCifIndex index;
  AddRecord(index, nullptr, prefix + "/Cubic.cif", MakeCell(10, 10, 10, 90, 90, 90))
      .ComputeNiggli();
  AddRecord(index, nullptr, prefix + "/mono.ins", MakeCell(10, 12, 8, 90, 100, 90, LatticeC))
      .ComputeNiggli();
  TZipFile& zip = test::AddArchive(index, prefix + "/set.zip");
  AddRecord(zip.Members, &zip, "work/x1.cif", MakeCell(10.05, 10, 10, 90, 90, 90)).ComputeNiggli();
  index.Save(path);
}

TEST(CliCell, SearchesTheGivenOrTheListedIndexFiles) {
  TTempEnvironment env;
  WriteIndex(env.Root() + "one.dat", "/one");
  WriteIndex(env.Root() + "two.dat", "/two");
  struct TCase {
    std::vector<std::string> args;
    std::string out, err;
  };
  const std::vector<std::string> cubic = {"cell", "10", "10", "10", "90", "90", "90"};
  auto with = [&cubic](std::vector<std::string> more) {
    std::vector<std::string> args = cubic;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const TCase cases[] = {
      {with({"--index", env.Root() + "one.dat"}), "/one/Cubic.cif\nwork/x1.cif{/one/set.zip}\n",
       ""},
      {with({"--deviation", "0.001", "--index", env.Root() + "one.dat"}), "/one/Cubic.cif\n", ""},
      // Both files' file records come first, then the archives of both.
      {with({"--index", env.Root() + "one.dat", "--index", env.Root() + "gone.dat", "--index",
             env.Root() + "two.dat"}),
       "/one/Cubic.cif\n/two/Cubic.cif\nwork/x1.cif{/one/set.zip}\nwork/x1.cif{/two/set.zip}\n",
       "Error: Cannot find the index file: " + env.Root() + "gone.dat\n"},
      // The primitive setting of the C-centred cell finds it through the reduced cells.
      {{"cell", "7.8102", "7.8102", "8", "96.3826", "96.3826", "100.3889", "--index",
        env.Root() + "one.dat"},
       "/one/mono.ins\n",
       ""},
      {{"cell", "10", "12", "8", "90", "100", "90", "--lattice", "c", "--index",
        env.Root() + "one.dat"},
       "/one/mono.ins\n",
       ""},
  };
  for (const TCase& c : cases) {
    auto result = RunProgram("karven-cli", c.args);
    EXPECT_EQ(result.ExitCode, 0) << c.args.back();
    EXPECT_EQ(result.Out, c.out) << c.args.back();
    EXPECT_EQ(result.Err, c.err) << c.args.back();
  }

  // Without --index: the files listed in cifs.ini, then the home folder's index.dat.
  test::WriteFile(env.Home() + "cifs.ini",
                  test::SettingsFileBytes("CifsIni", {env.Root() + "two.dat"}, {}));
  WriteIndex(env.Home() + "index.dat", "/home");
  auto listed = RunProgram("karven-cli", cubic);
  EXPECT_EQ(listed.ExitCode, 0);
  EXPECT_EQ(listed.Out,
            "/two/Cubic.cif\n/home/Cubic.cif\nwork/x1.cif{/two/set.zip}\n"
            "work/x1.cif{/home/set.zip}\n");

  auto empty = RunProgram("karven-cli", {"cell", "10", "", "10", "90", "90", "90"});
  EXPECT_EQ(empty.ExitCode, 2);
  EXPECT_EQ(empty.Err, "Error: Please, fill all the fields to perform search...\n");
  auto missing = RunProgram("karven-cli", {"cell", "10", "10", "10", "90", "--index"});
  EXPECT_EQ(missing.ExitCode, 2);
}

// The structures indexed from the shared data, queried as an instrument might give
// 1000000.cif: a and c exchanged, values 0.4 % off, so that the reduced cells differ.
TEST(CliCell, FindsAStructureInAnotherSettingUnlessStrict) {
  TTempEnvironment env;
  KARVEN_REQUIRE_SHARED_DATA(data);
  ASSERT_EQ(RunProgram("karven-cli", {"update", data + "structures"}).ExitCode, 0);
  // The index keeps paths with symbolic links resolved.
  const std::string cifs =
      std::filesystem::weakly_canonical(data + "structures/cif").string() + "/";
  const std::vector<std::string> query = {"cell", "16.02", "10.52", "7.84", "89.6", "95.5", "90.3"};
  auto found = RunProgram("karven-cli", query);
  EXPECT_EQ(found.ExitCode, 0);
  EXPECT_EQ(found.Out, cifs +
                           "1000000.cif\tsetting\t16.0680\t10.4689\t7.8783\t90."
                           "0000\t95.1470\t90.0000\n");
  EXPECT_EQ(found.Err, "");

  std::vector<std::string> strict = query;
  strict.push_back("--strict");
  auto none = RunProgram("karven-cli", strict);
  EXPECT_EQ(none.ExitCode, 0);
  EXPECT_EQ(none.Out, "");

  // A hit of the four tests keeps its plain line: the C-centred 1000007.cif typed as C.
  auto centred = RunProgram("karven-cli", {"cell", "9.7397", "8.9174", "5.2503", "90", "105.866",
                                           "90", "--lattice", "C"});
  EXPECT_EQ(centred.Out, cifs + "1000007.cif\n");
  // A query that describes no cell finds nothing, and ends.
  auto flat = RunProgram("karven-cli", {"cell", "10", "10", "10", "120", "120", "120"});
  EXPECT_EQ(flat.Out, "");
}

TEST(CliReadCell, PrintsWhatEachFileGivesTheIndex) {
  TTempEnvironment env;
  KARVEN_REQUIRE_SHARED_DATA(data);
  const std::string cif = data + "structures/cif/1000007.cif";
  const std::string res = data + "structures/shelx/2240189.res";
  test::WriteFile(env.Root() + "no-latt.ins", "CELL 0.71 1 2 3 90 90 90\n");
  test::WriteFile(env.Root() + "UPPER.CIF", "");
  auto result = RunProgram(
      "karven-cli", {"read-cell", cif, res, env.Root() + "no-latt.ins", env.Root() + "UPPER.CIF"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Out, cif +
                            "\t9.7396999999999991\t8.9174000000000007\t5.2503000000000002\t90\t105."
                            "866\t90\t7\n" +
                            res +
                            "\t16.193000000000001\t16.193000000000001\t11.242100000000001\t90\t90"
                            "\t120\t3\n" +
                            env.Root() + "no-latt.ins\trejected\n" + env.Root() +
                            "UPPER.CIF\trejected\n");

  auto errors =
      RunProgram("karven-cli", {"read-cell", env.Root() + "gone.cif", data + "README.md", cif});
  EXPECT_EQ(errors.ExitCode, 1);
  const std::string lines[] = {env.Root() + "gone.cif\terror: Cannot open file \"" + env.Root() +
                                   "gone.cif\". No such file or directory\n",
                               data + "README.md\terror: not a .cif, .ins or .res file\n",
                               cif + "\t9.7396999999999991"};
  std::size_t at = 0;
  for (const std::string& line : lines) {
    at = errors.Out.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
}

}  // namespace
}  // namespace karven
