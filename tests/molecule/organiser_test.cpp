/*
 * Checks how an organiser loads its element table from cryst.dat, looks symbols up in it and
 * deletes molecules. The constructor does the reading, so each test that needs a table writes the
 * file into its own temporary folder before it builds the organiser. Message boxes go to a
 * recording front end, which has to exist before the organiser can show one. The organisers get a
 * null canvas, since nothing here draws.
 */
#include "molecule/organiser.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "storage/stream.h"
#include "support/element_tables.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {
namespace {

using test::TElementRow;

// The order matters: the tests reach chlorine as Elements[1]. All three symbols begin with C, so a
// label such as "CA1" has both a one-letter and a two-letter match to choose from.
std::vector<TElementRow> CarbonChlorineCalcium() {
  return {{"C", 6, 0.3, 0.76, 12.011, 0x404040, "Carbon"},
          {"Cl", 17, 0.4, 1.02, 35.45, 0x00C000, "Chlorine"},
          {"Ca", 20, 0.5, 1.76, 40.078, 0x808080, "Calcium"}};
}

TEST(ElementTable, EntriesKeepFileOrderAndEveryField) {
  test::TTempEnvironment env;
  test::TRecordingFrontEnd front;
  test::WriteElementTable(env.Root(), CarbonChlorineCalcium());
  TOrganiser organiser(nullptr, env.Root());
  // Stops the test here on a wrong count, because the next line dereferences the second entry.
  ASSERT_EQ(organiser.Elements.size(), 3u);
  const TAtomIni& cl = *organiser.Elements[1];
  EXPECT_EQ(cl.Symbol, "Cl");
  EXPECT_EQ(cl.Text, "Chlorine");
  EXPECT_EQ(cl.Priority, 17);
  // Exact comparison is meant: 0.4 has to come back as the same double, and a detour through float
  // would already fail.
  EXPECT_EQ(cl.DrawRadius, 0.4);
  EXPECT_EQ(cl.BondRadius, 1.02);
  EXPECT_EQ(cl.Extra, 35.45);
  EXPECT_EQ(cl.Colour, 0x00C000u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(organiser.Elements[i]->Index, i);
  EXPECT_EQ(organiser.ProgramDir, env.Root());
  EXPECT_TRUE(front.Messages.empty());
}

TEST(ElementTable, AForeignFileLeavesAnEmptyTableAndAWorkingOrganiser) {
  struct TCase {
    std::string bytes;
    std::vector<std::string> messages;
    std::size_t entries;
  };
  const std::string whole = test::ElementTableBytes(CarbonChlorineCalcium());
  // A wrong header or version ends the loading before any entry is stored. The empty file gives
  // two boxes, in this order: the read runs out of data, then the header check still runs and
  // fails.
  const TCase cases[] = {
      {test::ElementTableBytes(CarbonChlorineCalcium(), "crystini"),
       {"Incorrect ini file hdr!"},
       0},
      {test::ElementTableBytes(CarbonChlorineCalcium(), "CrystIni", 2),
       {"Incorrect ini file version!"},
       0},
      // More entries promised than stored: one end-of-data box, the entries there kept.
      {test::ElementTableBytes(CarbonChlorineCalcium(), "CrystIni", 1, 40), {MsgSODE}, 3},
      // Cut inside the third entry's numbers: that entry stays with what it got.
      {whole.substr(0, whole.size() - 14), {MsgSODE}, 3},
      {"", {MsgSODE, "Incorrect ini file hdr!"}, 0},
  };
  for (const TCase& c : cases) {
    test::TTempEnvironment env;
    test::TRecordingFrontEnd front;
    test::WriteFile(env.Root() + "cryst.dat", c.bytes);
    TOrganiser organiser(nullptr, env.Root());
    // Each box names the file on its second line.
    std::vector<std::string> expected = c.messages;
    for (std::string& text : expected) text += "\n" + env.Root() + "cryst.dat";
    EXPECT_EQ(front.MessageTexts(), expected);
    EXPECT_EQ(organiser.Elements.size(), c.entries);
    TMolecule* molecule = organiser.NewMolecule();
    EXPECT_EQ(organiser.Molecules.size(), 1u);
    EXPECT_EQ(molecule->Organiser, &organiser);
  }
}

TEST(ElementTable, AMissingFileIsAnOpenError) {
  test::TTempEnvironment env;
  // Unlike damaged contents, which end in a box and a usable organiser, a missing file throws out
  // of the constructor, so no organiser comes into being.
  EXPECT_THROW(TOrganiser(nullptr, env.Root()), EFileOpenError);
}

TEST(ElementTable, EachOrganiserReadsTheFileForItself) {
  test::TTempEnvironment env;
  test::WriteElementTable(env.Root(), CarbonChlorineCalcium());
  TOrganiser first(nullptr, env.Root());
  // Replaces the file between the two constructions: a table shared between organisers would give
  // both the same count instead of 3 and 1.
  test::WriteElementTable(env.Root(), {{"H"}});
  TOrganiser second(nullptr, env.Root());
  EXPECT_EQ(first.Elements.size(), 3u);
  EXPECT_EQ(second.Elements.size(), 1u);
}

TEST(ElementTable, FindElementIgnoresTheCaseOfLetters) {
  test::TTempEnvironment env;
  test::WriteElementTable(env.Root(), CarbonChlorineCalcium());
  const TOrganiser organiser(nullptr, env.Root());
  // The result points to the organiser's own entry, not to a copy. The whole symbol has to match,
  // so "Cla" below does not find Cl.
  EXPECT_EQ(organiser.FindElement("CL"), organiser.Elements[1].get());
  EXPECT_EQ(organiser.FindElement("c"), organiser.Elements[0].get());
  EXPECT_EQ(organiser.FindElement("Cla"), nullptr);
  EXPECT_EQ(organiser.FindElement(""), nullptr);
}

TEST(ElementTable, CutToElementPrefersTwoLetterSymbols) {
  test::TTempEnvironment env;
  struct TCase {
    std::vector<TElementRow> table;
    std::string label, cut;
    bool accepted;
  };
  const auto ccc = CarbonChlorineCalcium();
  // "(" (0x28) and "." (0x2E) lie exactly 32 below "H" and "N", so a case fold that shifts any
  // byte by 32 would wrongly match them in this table.
  const std::vector<TElementRow> carbonHydrogenNitrogen = {{"C"}, {"H"}, {"N"}};
  // An accepted label keeps its own letter case: "CL1" becomes "CL", not the table's "Cl". For
  // "C12" the pair "C1" is no element, so the first letter alone is tried and gives "C".
  const TCase cases[] = {
      {ccc, "Cl12", "Cl", true},
      {ccc, "CL1", "CL", true},
      {ccc, "cl2a", "cl", true},
      {ccc, "C12", "C", true},
      {ccc, "C1A", "C", true},
      {ccc, "CA1", "CA", true},
      {ccc, "C", "C", true},
      {{{"C"}, {"Cl"}}, "CA3", "C", true},  // no Ca: falls back to C
      {ccc, "Q1", "Q1", false},
      {ccc, "1C", "1C", false},
      {ccc, "", "", false},
      {ccc, "Cu1", "C", true},
      {ccc, "Na", "Na", false},  // cut to two characters, still refused
      // Punctuation is no letter: "(" is not H, "." is not N, "c(" is not Cl.
      {carbonHydrogenNitrogen, "(", "(", false},
      {carbonHydrogenNitrogen, ".", ".", false},
      {carbonHydrogenNitrogen, "h", "h", true},
      {ccc, "c(", "c", true},
      {{{"Cl"}}, "C\x8c", "C\x8c", false},  // a byte 32 above "l" is not "L"
  };
  for (const TCase& c : cases) {
    test::WriteElementTable(env.Root(), c.table);
    const TOrganiser organiser(nullptr, env.Root());
    // CutToElement shortens its argument in place, so it works on a copy and the original label
    // stays available for the failure text.
    std::string label = c.label;
    EXPECT_EQ(organiser.CutToElement(label), c.accepted) << c.label;
    EXPECT_EQ(label, c.cut) << c.label;
  }
}

TEST(Organiser, DeleteMoleculeRemovesOnlyAMoleculeItHolds) {
  test::TTempEnvironment env;
  test::TRecordingFrontEnd front;
  test::WriteElementTable(env.Root(), CarbonChlorineCalcium());
  TOrganiser organiser(nullptr, env.Root());
  // Supplies a molecule that exists but belongs to another organiser.
  TOrganiser other(nullptr, env.Root());
  TMolecule* first = organiser.NewMolecule();
  TMolecule* second = organiser.NewMolecule();
  organiser.DeleteMolecule(first);
  ASSERT_EQ(organiser.Molecules.size(), 1u);
  EXPECT_EQ(organiser.Molecules[0].get(), second);
  EXPECT_TRUE(front.Messages.empty());

  // The refusal shows one box and leaves this organiser's remaining molecule in place.
  organiser.DeleteMolecule(other.NewMolecule());
  EXPECT_EQ(front.MessageTexts(),
            std::vector<std::string>{"TOrganiser: cannot find molecule to delete!"});
  EXPECT_EQ(front.Messages[0].Caption, "Error");
  EXPECT_EQ(organiser.Molecules.size(), 1u);
  organiser.ClearMolecules();
  EXPECT_TRUE(organiser.Molecules.empty());
}

}  // namespace
}  // namespace karven
