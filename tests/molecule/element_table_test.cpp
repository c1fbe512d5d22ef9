// The element table that the build writes beside the programs, and its generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "support/recording_frontend.h"
#include "support/run_process.h"
#include "support/temp_env.h"

namespace karven {
namespace {

// The bytes a table of these entries takes: header, version, count, then each entry's
// two texts, four doubles and colour. A file of this size holds nothing after its last
// entry and no entry is cut short.
std::int64_t StoredSize(const std::vector<std::unique_ptr<TAtomIni>>& entries) {
  std::int64_t size = 4 + 8 + 4 + 4;
  for (const auto& e : entries)
    size += 4 + static_cast<std::int64_t>(e->Symbol.size()) + 4 +
            static_cast<std::int64_t>(e->Text.size()) + 4 * 8 + 4;
  return size;
}

std::int64_t FileSize(const std::string& path) {
  return static_cast<std::int64_t>(LoadFileBytes(path).size());
}

class BuiltElementTable : public ::testing::Test {
 protected:
  // Loaded once, as the programs load it: every test looks at the same table.
  static void SetUpTestSuite() {
    test::TRecordingFrontEnd front;  // a wrong header, version or an end of data lands here
    Table = new TOrganiser(nullptr, ProgramFolder());
    Messages = static_cast<int>(front.Messages.size());
  }
  static void TearDownTestSuite() {
    delete Table;
    Table = nullptr;
  }

  static const std::vector<std::unique_ptr<TAtomIni>>& Entries() { return Table->Elements; }

  static TOrganiser* Table;
  static int Messages;
};

TOrganiser* BuiltElementTable::Table = nullptr;
int BuiltElementTable::Messages = 0;

TEST_F(BuiltElementTable, HasTheHeaderVersionAndEveryEntryItPromises) {
  // A wrong header or version, or fewer entries than promised, would have shown a box.
  EXPECT_EQ(Messages, 0);
  EXPECT_GE(Entries().size(), 98u);
  EXPECT_EQ(FileSize(ProgramFolder() + "cryst.dat"), StoredSize(Entries()));
}

TEST_F(BuiltElementTable, ElementsStandInAtomicNumberOrderWithTheirData) {
  struct TCase {
    const char* symbol;
    int atomicNumber;  // the entry's index is one less
    const char* text;
    double drawRadius, bondRadius, weight;
    std::uint32_t colour;  // 0x00BBGGRR
  };
  const TCase cases[] = {
      {"H", 1, "Hydrogen", 0.18, 0.31, 1.008, 0xFFFFFF},
      {"C", 6, "Carbon", 0.27, 0.76, 12.011, 0x505050},
      {"N", 7, "Nitrogen", 0.25, 0.71, 14.007, 0xF85030},  // #3050F8, blue
      {"O", 8, "Oxygen", 0.23, 0.66, 15.999, 0x0D0DFF},    // #FF0D0D, red
      {"Cl", 17, "Chlorine", 0.36, 1.02, 35.45, 0x1FF01F},
      {"Fe", 26, "Iron", 0.45, 1.32, 55.845, 0x3366E0},  // low-spin radius
      {"Cf", 98, "Californium", 0.45, 1.68, 251, 0xD436A1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.symbol);
    ASSERT_LE(c.atomicNumber, static_cast<int>(Entries().size()));
    const TAtomIni& e = *Entries()[c.atomicNumber - 1];
    EXPECT_EQ(e.Symbol, c.symbol);
    EXPECT_EQ(e.Text, c.text);
    EXPECT_EQ(e.Priority, c.atomicNumber);
    EXPECT_EQ(e.DrawRadius, c.drawRadius);
    EXPECT_EQ(e.BondRadius, c.bondRadius);
    EXPECT_EQ(e.Extra, c.weight);
    EXPECT_EQ(e.Colour, c.colour);
  }
}

TEST_F(BuiltElementTable, EverySymbolIsWellFormedAndUniqueAndEveryRadiusSensible) {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < Entries().size(); ++i) {
    const TAtomIni& e = *Entries()[i];
    SCOPED_TRACE(e.Symbol);
    const std::string& s = e.Symbol;
    ASSERT_TRUE(s.size() == 1 || s.size() == 2);
    EXPECT_TRUE(s[0] >= 'A' && s[0] <= 'Z');
    if (s.size() == 2) {
      EXPECT_TRUE(s[1] >= 'a' && s[1] <= 'z');
    }
    // Symbols are looked up without regard to case, so they must differ in more.
    EXPECT_TRUE(seen.insert(UpperCase(s)).second);
    // The heavier element colours a bond.
    EXPECT_EQ(e.Priority, static_cast<double>(i + 1));
    EXPECT_GE(e.DrawRadius, 0.18);
    EXPECT_LE(e.DrawRadius, 0.45);
    EXPECT_GT(e.BondRadius, 0.25);
    EXPECT_LT(e.BondRadius, 2.7);
    EXPECT_EQ(e.Colour >> 24, 0u);
  }
}

TEST_F(BuiltElementTable, TheOrganiserFindsElementsInLabels) {
  const TOrganiser& organiser = *Table;
  const TAtomIni* chlorine = organiser.FindElement("CL");
  ASSERT_NE(chlorine, nullptr);
  EXPECT_EQ(chlorine->Index, 16);
  // Two-letter symbols first: labels of the structure files cut to their element.
  struct TCase {
    std::string label, cut;
    bool element;
  };
  const TCase cases[] = {{"CL1", "CL", true},
                         {"C12", "C", true},
                         {"Fe3A", "Fe", true},
                         {"H1B", "H", true},
                         {"Q1", "Q1", false}};
  for (TCase c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(organiser.CutToElement(c.label), c.element);
    EXPECT_EQ(c.label, c.cut);
  }
}

// The generator run on a small source in a temporary folder.
class MakeCrystDat : public ::testing::Test {
 protected:
  test::TProcessResult Run(const std::string& source) {
    test::WriteFile(Source, source);
    return test::RunProgram("make_cryst_dat", {Source, Output});
  }

  test::TTempEnvironment Env;
  const std::string Source = Env.Root() + "elements.txt";
  const std::string Output = Env.Root() + "cryst.dat";
};

TEST_F(MakeCrystDat, WritesTheLayoutTheOrganiserReads) {
  const test::TProcessResult r =
      Run("# a comment\n"
          "\n"
          "Xa  Firstium   3  0.2   0.5e0  1.25  #123456\r\n"
          "   # an indented comment\n"
          "Q\tSecond\t+7\t.3\t1.\t0\t#abcdef\n");
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  test::TRecordingFrontEnd front;
  const TOrganiser table(nullptr, Env.Root());
  EXPECT_TRUE(front.Messages.empty());
  ASSERT_EQ(table.Elements.size(), 2u);
  EXPECT_EQ(FileSize(Output), StoredSize(table.Elements));
  const TAtomIni& first = *table.Elements[0];
  EXPECT_EQ(first.Symbol, "Xa");
  EXPECT_EQ(first.Text, "Firstium");
  EXPECT_EQ(first.Priority, 3);
  EXPECT_EQ(first.DrawRadius, 0.2);
  EXPECT_EQ(first.BondRadius, 0.5);
  EXPECT_EQ(first.Extra, 1.25);
  EXPECT_EQ(first.Colour, 0x563412u);  // red in the low byte
  const TAtomIni& second = *table.Elements[1];
  EXPECT_EQ(second.Symbol, "Q");
  EXPECT_EQ(second.Priority, 7);
  EXPECT_EQ(second.DrawRadius, 0.3);
  EXPECT_EQ(second.BondRadius, 1);
  EXPECT_EQ(second.Colour, 0xEFCDABu);
}

TEST_F(MakeCrystDat, RefusesAMalformedLineNamingItAndWritesNothing) {
  const std::string good = "H Hydrogen 1 0.18 0.31 1.008 #FFFFFF\n";
  struct TCase {
    const char* line;
    const char* reason;
  };
  const TCase cases[] = {
      {"C Carbon 6 0.27 0.76 12.011", "expected 7 fields"},
      {"C Carbon 6 0.27 0.76 12.011 #505050 extra", "expected 7 fields"},
      {"C Carbon 6 0.27 0.76x 12.011 #505050", "bond radius \"0.76x\" is not a number"},
      {"C Carbon 6 0,27 0.76 12.011 #505050", "draw radius \"0,27\" is not a number"},
      {"C Carbon six 0.27 0.76 12.011 #505050", "priority \"six\" is not a number"},
      {"C Carbon 6 0.27 0.76 1e 12.011", "extra \"1e\" is not a number"},
      {"C Carbon 6 0.27 0.76 nan #505050", "extra \"nan\" is not a number"},
      {"C Carbon 6 0.27 -0.76 12.011 #505050", "bond radius -0.76 is outside"},
      {"C Carbon 6 0.27 0.76 1e999 #505050", "extra 1e999 is outside"},
      {"C Carbon 6 0.27 0.76 12.011 505050", "colour \"505050\" is not #RRGGBB"},
      {"C Carbon 6 0.27 0.76 12.011 #50505G", "colour \"#50505G\" is not #RRGGBB"},
      {"c carbon 6 0.27 0.76 12.011 #505050", "symbol \"c\" is not one or two letters"},
      {"CL Chlorine 17 0.36 1.02 35.45 #1FF01F", "symbol \"CL\" is not"},
      {"Uuo Oganesson 118 0.45 1.57 294 #FFFFFF", "symbol \"Uuo\" is not"},
      {"h Hydrogen 1 0.18 0.31 1.008 #FFFFFF", "symbol \"h\""},
      {"H Again 1 0.18 0.31 1.008 #FFFFFF", "symbol H is already in the table"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    ::unlink(Output.c_str());
    const test::TProcessResult r = Run("# header\n" + good + "\n" + c.line + "\n" + good);
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find(Source + ":4: "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.reason), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(c.line), std::string::npos) << r.Err;
    EXPECT_FALSE(FileExists(Output));
  }
}

TEST_F(MakeCrystDat, RefusesAnEmptyTableAMissingSourceAndABadCommandLine) {
  test::TProcessResult r = Run("# only comments\n\n");
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("no elements"), std::string::npos) << r.Err;
  EXPECT_FALSE(FileExists(Output));

  r = test::RunProgram("make_cryst_dat", {Env.Root() + "missing.txt", Output});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("missing.txt"), std::string::npos) << r.Err;

  r = test::RunProgram("make_cryst_dat", {Source});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("Usage: make_cryst_dat"), std::string::npos);
}

}  // namespace
}  // namespace karven
