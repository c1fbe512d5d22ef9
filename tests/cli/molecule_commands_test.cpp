// karven-cli atoms and render on written and real structure files.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <sstream>

#include "support/run_process.h"
#include "support/shared_data.h"
#include "support/temp_env.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::RunProgram;
using test::TTempEnvironment;

// Two carbon atoms 1.5 Angstrom apart along a, in a cubic cell of 10 Angstrom.
constexpr const char* PairIns =
    "TITL pair\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "SFAC C\n"
    "C1 1 0.10 0.20 0.30 11.0 0.05\n"
    "C2 1 0.25 0.20 0.30 11.0 0.05\n"
    "END\n";

TEST(CliAtoms, PrintsTitleAtomsAfterCentringAndBonds) {
  TTempEnvironment env;
  test::WriteFile(env.Root() + "pair.INS", PairIns);
  const auto result = RunProgram("karven-cli", {"atoms", env.Root() + "pair.INS"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  // The lines, with the coordinates (printed in full precision) read back as numbers.
  std::vector<std::vector<std::string>> lines;
  std::istringstream out(result.Out);
  for (std::string line; std::getline(out, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  ASSERT_EQ(lines.size(), 4u) << result.Out;
  EXPECT_EQ(lines[0], (std::vector<std::string>{"title", "PAIR"}));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(lines[1 + i].size(), 7u);
    EXPECT_EQ(lines[1 + i][0], "atom");
    EXPECT_EQ(lines[1 + i][1], std::to_string(i));
    EXPECT_EQ(lines[1 + i][2], i == 0 ? "C1" : "C2");
    EXPECT_EQ(lines[1 + i][3], "C");
    EXPECT_NEAR(std::stod(lines[1 + i][4]), i == 0 ? -0.75 : 0.75, 1e-12);
    EXPECT_NEAR(std::stod(lines[1 + i][5]), 0, 1e-12);
    EXPECT_NEAR(std::stod(lines[1 + i][6]), 0, 1e-12);
  }
  EXPECT_EQ(lines[3], (std::vector<std::string>{"bond", "0", "1"}));
  EXPECT_EQ(result.Err, "");
}

TEST(CliAtoms, MessagesAndLogLinesGoToStderr) {
  TTempEnvironment env;
  struct TCase {
    std::string name, text;
    int exitCode;
    std::string out, errPart;
  };
  const TCase cases[] = {
      // Two data sets: skipped with a log line.
      {"two.res", "TITL a\nTITL b\n", 0, "title\t\n", "two.res: Skipped - multi dataset"},
      {"short.cif",
       "_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
       "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
       "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nc1 0.1 0.2\n",
       0, "title\t\n", "Error: Some error(s) on structure loading."},
      {"query.pbd", "HETATM\n", 0, "title\t\n", ""},
      {"notes.txt", "C1 1 0 0 0\n", 1, "", "no structure reader"},
  };
  for (const TCase& c : cases) {
    test::WriteFile(env.Root() + c.name, c.text);
    const auto result = RunProgram("karven-cli", {"atoms", env.Root() + c.name});
    EXPECT_EQ(result.ExitCode, c.exitCode) << c.name;
    EXPECT_EQ(result.Out, c.out) << c.name;
    EXPECT_NE(result.Err.find(c.errPart), std::string::npos) << c.name << ": " << result.Err;
  }
  const auto missing = RunProgram("karven-cli", {"atoms", env.Root() + "gone.cif"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Err.find("gone.cif"), std::string::npos);
  EXPECT_EQ(RunProgram("karven-cli", {"atoms"}).ExitCode, 2);
}

TEST(CliRender, WritesThePictureOfTheMolecule) {
  TTempEnvironment env;
  test::WriteFile(env.Root() + "pair.ins", PairIns);
  const std::string png = env.Root() + "pair.png";
  auto result = RunProgram("karven-cli", {"render", env.Root() + "pair.ins", "--png", png});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(459, 287));
  // The two discs lie on the centre line, left and right of the centre.
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  int inked = 0;
  for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, 143) != qRgb(255, 255, 255);
  EXPECT_GT(inked, 30);

  result = RunProgram("karven-cli",
                      {"render", env.Root() + "pair.ins", "--png", png, "--size", "64x48"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(64, 48));

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"render", env.Root() + "pair.ins"},
           {"render", env.Root() + "pair.ins", "--png", png, "--size", "0x48"},
           {"render", env.Root() + "pair.ins", "--png", png, "--size", "100000x48"},
           {"render", env.Root() + "pair.ins", "--png", png, "--size", "64"}}) {
    EXPECT_EQ(RunProgram("karven-cli", args).ExitCode, 2) << args.back();
  }
  result = RunProgram("karven-cli", {"render", env.Root() + "pair.ins", "--png",
                                     env.Root() + "no/such/folder/x.png"});
  EXPECT_EQ(result.ExitCode, 1);
}

// Every structure file of the shared data reads and renders.
TEST(CliAtoms, EveryRealStructureFileReadsAndRenders) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  TTempEnvironment env;
  int files = 0;
  for (const std::string& path : test::SharedStructureFiles(data)) {
    SCOPED_TRACE(path);
    ++files;
    const auto atoms = RunProgram("karven-cli", {"atoms", path});
    EXPECT_EQ(atoms.ExitCode, 0) << atoms.Err;
    EXPECT_EQ(atoms.Out.rfind("title\t", 0), 0u);
    const auto render =
        RunProgram("karven-cli", {"render", path, "--png", env.Root() + "shot.png"});
    EXPECT_EQ(render.ExitCode, 0) << render.Err;
    EXPECT_FALSE(QImage(QString::fromStdString(env.Root() + "shot.png")).isNull());
  }
  EXPECT_GT(files, 40);
}

}  // namespace
}  // namespace karven
