// The INS/RES and CIF atom readers and the choice of reader by extension.
#include "molecule/structure_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "molecule/mol_reader.h"
#include "molecule/read_structure.h"
#include "molecule/reader_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "support/shared_data.h"

namespace karven {
namespace {

using test::TReaderFixture;
using Strings = std::vector<std::string>;

// The vector from atom j to atom i.
TVector3 Between(const TMolecule& molecule, std::size_t i, std::size_t j) {
  TVector3 d;
  d.Assign(molecule.Atoms[i]->Coords);
  d.Subtract(molecule.Atoms[j]->Coords);
  return d;
}

void ExpectVector(const TVector3& v, double x, double y, double z, const std::string& what) {
  EXPECT_NEAR(v.x, x, 1e-9) << what;
  EXPECT_NEAR(v.y, y, 1e-9) << what;
  EXPECT_NEAR(v.z, z, 1e-9) << what;
}

// ---- INS/RES ----

class InsReader : public TReaderFixture {
 protected:
  int Read(const std::string& text) { return ReadIns(*Molecule, Path = Write("x.ins", text)); }
  std::string Path;
};

const std::string InsHead = "TITL test in P2(1)/c\nCELL 0.71073 10 10 10 90 90 90\nSFAC C H N O\n";

TEST_F(InsReader, AtomLinesNeedAnElementNameAnSfacNumberAndThreeCoordinates) {
  struct TCase {
    const char* line;
    const char* label;    // nullptr: no atom
    const char* element;  // from the SFAC number, not from the name
  };
  const std::vector<TCase> cases = {
      {"C1 1 0.1 0.2 0.3 11.0 0.05", "C1", "C"},
      {"N1 4 0.1 0.2 0.3", "N1", "O"},
      {"c3 2 0.1 0.2 0.3", "C3", "H"},
      {"C5   1   0.1 0.2 0.3 ! note", "C5", "C"},
      {"Q1 1 0.5 0.5 0.5 11.0 0.05", nullptr, nullptr},  // difference peak
      {"N1 5 0.1 0.2 0.3", nullptr, nullptr},            // only four SFAC entries
      {"N1 0 0.1 0.2 0.3", nullptr, nullptr},
      {"C2 1 0.1 0.2", nullptr, nullptr},         // a coordinate missing
      {"C11AB 1 0.1 0.2 0.3", nullptr, nullptr},  // longer than an instruction
      {"X1 1 0.1 0.2 0.3", nullptr, nullptr},     // no element X
      {"1C 1 0.1 0.2 0.3", nullptr, nullptr},
      {"(1 2 0.1 0.2 0.3", nullptr, nullptr},    // "(" is no H
      {"C4\t1 0.1 0.2 0.3", nullptr, nullptr},   // a tab separates nothing
      {"FVAR 1 0.1 0.2 0.3", nullptr, nullptr},  // an ignored instruction, though F is an element
      {"PART 1 0.1 0.2 0.3", nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Read(InsHead + c.line + "\n"), 1) << c.line;
    if (c.label == nullptr) {
      EXPECT_TRUE(Molecule->Atoms.empty()) << c.line;
      continue;
    }
    EXPECT_EQ(Labels(), Strings{c.label}) << c.line;
    EXPECT_EQ(Elements(), Strings{c.element}) << c.line;
  }
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(InsReader, ReadsTitleCellAndAtomsThenCentresAndBonds) {
  ASSERT_EQ(Read(InsHead + "C1 1 0.1 0.2 0.3\nC2 1 0.0 0.0 0.0\nC3 1 0.5 0.5 0.5\n"), 1);
  EXPECT_EQ(Molecule->Title, "TEST IN P2(1)/C");
  EXPECT_EQ(Molecule->FileName, Path);
  ASSERT_EQ(Labels(), (Strings{"C1", "C2", "C3"}));
  // (0.1, 0.2, 0.3) in the 10 Å cube lies at (1, 2, 3) from the origin atom.
  ExpectVector(Between(*Molecule, 0, 1), 1, 2, 3, "C1 - C2");
  TVector3 centroid;
  for (const auto& atom : Molecule->Atoms) centroid.Add(atom->Coords);
  ExpectVector(centroid, 0, 0, 0, "centred");
  // C1-C2 is 3.74 Å apart, beyond 2 * 0.76 + 0.5; C1-C3 is 3.74 too: no bonds.
  EXPECT_TRUE(Molecule->Bonds.empty());

  ASSERT_EQ(Read(InsHead + "C1 1 0.1 0.1 0.1\nO1 4 0.2 0.1 0.1\n"), 1);  // 1 Å apart
  ASSERT_EQ(Molecule->Bonds.size(), 1u);
  EXPECT_EQ(Molecule->Bonds[0]->Atom1, Molecule->Atoms[0].get());
}

TEST_F(InsReader, TitleIsTheTextAfterTheSpaceUpToAnAtSign) {
  struct TCase {
    std::string text, title;
  };
  const std::vector<TCase> cases = {
      {"TITL abc@def\n", "ABC"},      {"TITL  two spaces\n", " TWO SPACES"},  {"TITL\n", ""},
      {"TITL ab ! comment\n", "AB "}, {"END\nTITL after end\n", "AFTER END"},
  };
  for (const TCase& c : cases) {
    Read(c.text);
    EXPECT_EQ(Molecule->Title, c.title) << c.text;
  }
}

// Instructions count in any case; names and the title are kept upper-cased.
TEST_F(InsReader, InstructionsCountInAnyCase) {
  const std::string text =
      "titl Mixed case @ here\nCell 0.7 10 11 12 90 100 90\nrem c9 1 0.9 0.9 0.9\n"
      "sfac c n\nc1 1 0.1 0.2 0.3\nN2a 2 0.2 0.2 0.3\nq1 1 0.5 0.5 0.5\nend\nc3 1 0 0 0\n";
  ASSERT_EQ(Read(text), 1);
  EXPECT_EQ(Molecule->Title, "MIXED CASE ");
  EXPECT_EQ(Labels(), (Strings{"C1", "N2A"}));
  EXPECT_EQ(Elements(), (Strings{"C", "N"}));
  ExpectVector(Between(*Molecule, 1, 0), 1, 0, 0, "c1 - n2a");
}

TEST_F(InsReader, TwoTitlLinesSkipTheFile) {
  EXPECT_EQ(Read("TITL one\nCELL 0.7 10 10 10 90 90 90\nSFAC C\nC1 1 0 0 0\ntitl two\n"), 1);
  EXPECT_TRUE(Molecule->Atoms.empty());
  EXPECT_EQ(FrontEnd.Memo, Strings{Path + ": Skipped - multi dataset"});

  // Only lines that begin with TITL count.
  FrontEnd.Memo.clear();
  Read("TITL one\nREM TITL two\n TITL three\nCELL 0.7 10 10 10 90 90 90\nSFAC C\nC1 1 0 0 0\n");
  EXPECT_EQ(Labels(), Strings{"C1"});
  EXPECT_TRUE(FrontEnd.Memo.empty());
}

TEST_F(InsReader, SfacEntriesAreTheAcceptedSymbolsOfAllSfacLines) {
  // The long form: one symbol and its fifteen coefficients make one entry; a symbol the
  // table lacks is dropped, so the numbering closes up.
  const std::string cell = "CELL 0.7 10 10 10 90 90 90\n";
  Read(cell +
       "SFAC C 2.31 20.84 1.02 10.21 1.59 0.57 0.87 51.65 0.22 0.00 0.00 0.00 0.60 0.01 12.01\n"
       "SFAC XX CL\nSFAC o\n"
       "A1 1 0.1 0.1 0.1\nC2 2 0.2 0.2 0.2\nC3 3 0.3 0.3 0.3\nC4 4 0.4 0.4 0.4\n");
  // The entries are C, CL and O: A1 names no element, and C4's number is past the end.
  EXPECT_EQ(Labels(), (Strings{"C2", "C3"}));
  EXPECT_EQ(Elements(), (Strings{"Cl", "O"}));
}

TEST_F(InsReader, EndStopsAtomsButNotInstructions) {
  Read("CELL 0.7 10 10 10 90 90 90\nSFAC C\nC1 1 0 0 0\nEND\nC2 1 0.5 0.5 0.5\nTITL late\n");
  EXPECT_EQ(Labels(), Strings{"C1"});
  EXPECT_EQ(Molecule->Title, "LATE");
}

TEST_F(InsReader, ContinuationsJoinBeforeTheCommentIsCut) {
  struct TCase {
    std::string body;
    Strings labels;
  };
  const std::vector<TCase> cases = {
      {"C1 1 0.1 0.2 =\n 0.3 11 0.05\n", {"C1"}},
      {"C1 1 =\n 0.1 =\n 0.2 =\n 0.3\n", {"C1"}},
      {"C1 1 0.1 0.2 0.3 11 =\n\nC2 1 0 0 0\n", {"C1", "C2"}},  // an empty line is joined
      {"C1 1 0.1 0.2 ! =\n 0.3\nC2 1 0 0 0\n", {"C2"}},  // "!" cuts the joined coordinate too
      {"C1 1 0.1 0.2 0.3 =\n C2 1 0 0 0\n", {"C1"}},     // the joined line is used up
      {"C1 1 0.1 0.2 0.3 ==", {"C1"}},                   // no next line
      {"C1 1 0.1 0.2 0.3\n=\n=\n", {"C1"}},
  };
  for (const TCase& c : cases) {
    Read(InsHead + c.body);
    EXPECT_EQ(Labels(), c.labels) << c.body;
  }
}

TEST_F(InsReader, CellLengthsCountAsFarAsGivenAnglesOnlyAllThree) {
  // The atom pair lies 0.1 apart along a, b and c in turn; each CELL line changes what
  // the next pairs' distances become.
  const std::string pairs = "C1 1 0 0 0\nC2 1 0.1 0 0\n";
  Read("SFAC C\n" + pairs);
  ExpectVector(Between(*Molecule, 1, 0), 0, 0, 0, "no cell: every atom at the origin");

  Read("SFAC C\nCELL 0.7 10 20 30 90 90 90\nCELL 0.7 40\nC1 1 0 0 0\nC2 1 0.1 0.1 0.1\n");
  ExpectVector(Between(*Molecule, 1, 0), 4, 2, 3, "a alone changed");

  // Two angles are not enough: the right angles of the first CELL line stay.
  Read("SFAC C\nCELL 0.7 10 10 10 90 90 90\nCELL 0.7 10 10 10 60 60\nC1 1 0 0 0\nC2 1 0 0 0.1\n");
  ExpectVector(Between(*Molecule, 1, 0), 0, 0, 1, "angles kept");
}

TEST_F(InsReader, OddNumbersAndImpossibleCellsMakeNoUndefinedValuesFail) {
  // "nan" is no number (0); 1e308 times the cell edge overflows to infinity. Such an
  // atom is left out before the centring, which it would carry with every other atom to
  // infinity, and the log says so.
  ASSERT_EQ(Read("CELL 0.7 10 10 10 90 90 90\nSFAC C\nC1 1 nan 1e308 0\nC2 1 0.1 0.1 0.1\n"
                 "C3 1 0.2 0.1 0.1\n"),
            1);
  EXPECT_EQ(Labels(), (Strings{"C2", "C3"}));
  EXPECT_NEAR(Molecule->Atoms[0]->Coords.x, -0.5, 1e-9);
  EXPECT_EQ(Molecule->Bonds.size(), 1u);  // C2-C3, 1 Angstrom apart
  ASSERT_FALSE(FrontEnd.Memo.empty());
  EXPECT_EQ(FrontEnd.Memo.back(),
            std::string(MsgNonFiniteAtomsLeftOut) + "1: " + Molecule->FileName);

  // A cell of zero volume (every angle 120 degrees) and one with gamma 180.
  for (const char* cell : {"CELL 0.7 10 10 10 120 120 120\n", "CELL 0.7 10 10 10 90 90 180\n"}) {
    EXPECT_EQ(Read(std::string(cell) + "SFAC C\nC1 1 0.1 0.2 0.3\nC2 1 0.3 0.2 0.1\n"), 1);
    EXPECT_EQ(Molecule->Atoms.size(), 2u) << cell;
  }
}

// ---- CIF ----

class CifReader : public TReaderFixture {
 protected:
  int Read(const std::string& text) { return ReadCif(*Molecule, Path = Write("x.cif", text)); }
  std::string Path;
};

const std::string CifCell =
    "_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
const std::string CifHead = "data_Test1\n" + CifCell;
const std::string AtomLoop =
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
    "_atom_site_fract_y\n_atom_site_fract_z\n";

TEST_F(CifReader, AtomsTakeTheirElementFromTheTypeSymbolElseFromTheLabel) {
  struct TCase {
    const char* row;
    const char* label;  // nullptr: no atom
    const char* element;
  };
  const std::vector<TCase> cases = {
      {"c1 c 0.1 0.2 0.3", "C1", "C"},
      {"cl2a cl 0.1 0.2 0.3", "Cl2a", "Cl"},
      {"O1 O2- 0.1 0.2 0.3", "O1", "O"},  // no type o2-: the label gives O
      {"x1 c 0.1 0.2 0.3", "X1", "C"},    // the type wins
      {"ca1 c 0.1 0.2 0.3", "Ca1", "C"},
      {"q1 xx 0.1 0.2 0.3", nullptr, nullptr},  // neither gives an element
      // A first character that is no lower-case letter stays as it is; a digit
      // lowered by 32 would become a control character.
      {"1abc n 0.1 0.2 0.3", "1abc", "N"},
      {"'c9' c 0.1 0.2 0.3", "'c9'", "C"},
      {"c5 c 0.1234(5) 0.2 0.3 extra values are ignored", "C5", "C"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Read(CifHead + AtomLoop + c.row + "\n"), 1) << c.row;
    if (c.label == nullptr) {
      EXPECT_TRUE(Molecule->Atoms.empty()) << c.row;
      continue;
    }
    EXPECT_EQ(Labels(), Strings{c.label}) << c.row;
    EXPECT_EQ(Elements(), Strings{c.element}) << c.row;
  }
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(CifReader, ReadsTitleAndCoordinatesThenCentresAndBonds) {
  ASSERT_EQ(Read("#\\#CIF_1.1\n" + CifHead + AtomLoop + "c1 c 0.1 0.2 0.3\nc2 c 0 0 0\n"), 1);
  EXPECT_EQ(Molecule->Title, "TEST1");
  EXPECT_EQ(Molecule->FileName, Path);
  ExpectVector(Between(*Molecule, 0, 1), 1, 2, 3, "c1 - c2");
  ExpectVector(Molecule->Atoms[1]->Coords, -0.5, -1, -1.5, "centred");

  // Without a type column; upper-case tags are lower-cased first; 2 Å apart: a bond.
  ASSERT_EQ(Read(CifHead + "LOOP_\n_ATOM_SITE_LABEL\n_atom_site_fract_x\n_atom_site_fract_y\n"
                           "_atom_site_fract_z\nCL1 0.1 0.1 0.1\nc1 0.1 0.1 0.3\n"),
            1);
  EXPECT_EQ(Labels(), (Strings{"Cl1", "C1"}));
  EXPECT_EQ(Elements(), (Strings{"Cl", "C"}));
  EXPECT_EQ(Molecule->Bonds.size(), 1u);
}

// Tags, keywords and block markers count in any case of their letters; labels keep
// their own rule (first letter upper, the rest lower) and the title is upper-cased, so
// the file upper-cased or lower-cased as a whole reads the same. A tag of another
// category ends the atom loop in any case too, and two data blocks in any case skip it.
TEST_F(CifReader, LettersCountInAnyCase) {
  const std::string text = "Data_Mixed\n" +
                           std::string(
                               "_Cell_Length_A 10\n_CELL_length_b 11\n_cell_LENGTH_c 12\n"
                               "_cell_angle_Alpha 90\n_cell_angle_beta 100\n"
                               "_Cell_Angle_Gamma 90\n") +
                           "Loop_\n_Atom_Site_Label\n_atom_site_TYPE_SYMBOL\n_Atom_Site_Fract_X\n"
                           "_atom_site_fract_Y\n_ATOM_SITE_FRACT_Z\n_Atom_Site_Occupancy\n"
                           "cL1a Cl 0.1 0.2 0.3 1\nC2 c 0.15 0.2 0.3 1\nn3 N 0.2E-1 0.25 0.3 1\n"
                           "_Geom_Bond_Atom_Site_Label_1\nC9 C 0.5 0.5 0.5 1\n";
  const auto recased = [](std::string s, bool upper) {
    for (char& c : s) c = upper ? UpperAscii(c) : LowerAscii(c);
    return s;
  };
  ASSERT_EQ(Read(text), 1);
  EXPECT_EQ(Molecule->Title, "MIXED");
  EXPECT_EQ(Labels(), (Strings{"Cl1a", "C2", "N3"}));
  EXPECT_EQ(Elements(), (Strings{"Cl", "C", "N"}));
  std::vector<TVector3> coords;
  for (const auto& atom : Molecule->Atoms) coords.push_back(atom->Coords);
  for (bool upper : {true, false}) {
    ASSERT_EQ(Read(recased(text, upper)), 1) << upper;
    EXPECT_EQ(Molecule->Title, "MIXED") << upper;
    EXPECT_EQ(Labels(), (Strings{"Cl1a", "C2", "N3"})) << upper;
    EXPECT_EQ(Elements(), (Strings{"Cl", "C", "N"})) << upper;
    ASSERT_EQ(Molecule->Atoms.size(), coords.size());
    for (std::size_t i = 0; i < coords.size(); ++i) {
      EXPECT_EQ(Molecule->Atoms[i]->Coords.x, coords[i].x) << upper;
      EXPECT_EQ(Molecule->Atoms[i]->Coords.y, coords[i].y) << upper;
      EXPECT_EQ(Molecule->Atoms[i]->Coords.z, coords[i].z) << upper;
    }
  }
  EXPECT_EQ(Read(text + "DATA_second\n"), 1);
  EXPECT_TRUE(Molecule->Atoms.empty());
  EXPECT_EQ(FrontEnd.Memo.back(), Path + ": " + MsgSkippedMultiDataset);
}

TEST_F(CifReader, AnIncompleteCellReturnsZeroWithoutAtoms) {
  const std::string rows = AtomLoop + "c1 c 0.1 0.2 0.3\n";
  const std::vector<std::string> cells = {
      CifCell.substr(CifCell.find('\n') + 1),  // no _cell_length_a
      "_cell_length_a 0\n" + CifCell,          // the first line wins
      "_cell_length_a\n10\n" + CifCell.substr(CifCell.find('\n') + 1),
      "_cell_length_a\t10\n" + CifCell.substr(CifCell.find('\n') + 1),
      "_cell_length_a ?\n" + CifCell.substr(CifCell.find('\n') + 1),
  };
  for (const std::string& cell : cells) {
    EXPECT_EQ(Read("data_x\n" + cell + rows), 0) << cell;
    EXPECT_TRUE(Molecule->Atoms.empty()) << cell;
  }
  EXPECT_TRUE(FrontEnd.Messages.empty());
  // A standard uncertainty is no obstacle.
  EXPECT_EQ(Read("data_x\n_cell_length_a 10.123(4)\n" + CifCell + rows), 1);
}

TEST_F(CifReader, TwoDataBlocksSkipTheFile) {
  // Wherever the second block begins: before the atoms, after them, after a broken row
  // (no box then), or in a file whose cell is incomplete.
  const std::string cases[] = {
      "data_global\n" + CifHead + AtomLoop + "c1 c 0.1 0.2 0.3\n",
      CifHead + AtomLoop + "c1 c 0.1 0.2 0.3\nc2 c 0.2 0.2 0.2\ndata_second\n",
      CifHead + AtomLoop + "c1 c 0.1 0.2 0.3\nc2 c 0.2 0.2\n 0.3\n#\ndata_second\n",
      "data_a\n_cell_length_a 10\ndata_b\n" + CifCell,
  };
  for (const std::string& text : cases) {
    FrontEnd.Memo.clear();
    EXPECT_EQ(Read(text), 1) << text;
    EXPECT_TRUE(Molecule->Atoms.empty()) << text;
    EXPECT_TRUE(Molecule->Bonds.empty()) << text;
    EXPECT_EQ(Molecule->Title, "") << text;
    EXPECT_EQ(Molecule->FileName, Path) << text;
    EXPECT_EQ(FrontEnd.Memo, Strings{Path + ": Skipped - multi dataset"}) << text;
  }
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(CifReader, AShortRowStopsReadingWithAMessageAndKeepsTheAtomsBefore) {
  // A row continued on the next line lacks its z.
  EXPECT_EQ(Read(CifHead + AtomLoop + "c1 c 0.1 0.2 0.3\nc2 c 0.2 0.2\n 0.3\nc3 c 0 0 0\n"), 0);
  EXPECT_EQ(FrontEnd.MessageTexts(), Strings{"Some error(s) on structure loading."});
  EXPECT_EQ(FrontEnd.Messages[0].Caption, "Error");
  EXPECT_EQ(FrontEnd.Messages[0].Icon, TMsgIcon::Error);
  EXPECT_EQ(Labels(), Strings{"C1"});
  ExpectVector(Molecule->Atoms[0]->Coords, 1, 2, 3, "not centred");

  // Columns the atom does not need may be missing from a row.
  FrontEnd.Messages.clear();
  EXPECT_EQ(Read(CifHead + AtomLoop + "_atom_site_occupancy\n_atom_site_u_iso_or_equiv\n" +
                 "c1 c 0.1 0.2 0.3\n"),
            1);
  EXPECT_EQ(Labels(), Strings{"C1"});
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(CifReader, OnlyRowsOfTheAtomSiteLoopAreAtoms) {
  const std::string text =
      CifHead + "loop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n" + AtomLoop +
      "c1 c 0.1 0.1 0.1\n   \nc2 c 0.2 0.2 0.2\n"    // a line of spaces holds no row
      "_geom_special_details ?\nc3 c 0.3 0.3 0.3\n"  // another category ends the rows
      + AtomLoop + "n1 n 0.1 0.2 0.3\n# comment\nn2 n 0 0 0\n" + AtomLoop +
      "o1 o 0.4 0.4 0.4\n;\nsome text\n;\no2 o 0.5 0.5 0.5\n" +
      "loop_\n_atom_site_aniso_label\n_atom_site_aniso_u_11\nc1 0.01\n" + AtomLoop +
      "s1 s 0.6 0.6 0.6\nloop_\n_atom_type_symbol\n_atom_type_description\nc c\n";
  EXPECT_EQ(Read(text), 1);
  EXPECT_EQ(Labels(), (Strings{"C1", "C2", "N1", "O1", "S1"}));
  EXPECT_TRUE(FrontEnd.Messages.empty());
}

TEST_F(CifReader, ARowWithoutACoordinateColumnReusesTheLastValue) {
  Read(CifHead + AtomLoop + "c1 c 0.1 0.2 0.3\n" +
       "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\nc2 0.1 0.2\n");
  ASSERT_EQ(Labels(), (Strings{"C1", "C2"}));
  ExpectVector(Between(*Molecule, 1, 0), 0, 0, 0, "c2 takes z of c1");
}

// ---- bad input ----

// Every reader on texts that are no structure files: no exception, no crash; the
// sanitizer build turns any undefined behaviour into a failure.
TEST_F(InsReader, BadInputIsReadWithoutHarm) {
  std::mt19937 random(20240601);
  std::string garbage(64 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  const std::string longAtomLine = "C1 1 0.1 0.2 0.3" + std::string(1 << 20, ' ') + "1\n";
  const std::vector<std::string> texts = {
      "",
      garbage,
      std::string(1 << 20, 'x'),
      InsHead + "SFAC" + std::string(1 << 20, ' ') + "C\n" + longAtomLine,
      InsHead + std::string(100000, '=') + "\n" + std::string(100000, '\n') + "C1 1 0 0 0\n",
      InsHead + std::string(200000, 'C') + " 1 0 0 0\n",
      InsHead + "CELL\nCELL 0.7\nSFAC\nTITL\nC1\nC1 1\nC1 99999999999999999999 0 0 0\n",
  };
  for (const std::string& text : texts) EXPECT_EQ(Read(text), 1) << text.substr(0, 40);
  // The long atom line keeps its atom: only the first five tokens count.
  Read(InsHead + longAtomLine);
  EXPECT_EQ(Labels(), Strings{"C1"});
}

TEST_F(CifReader, BadInputIsReadWithoutHarm) {
  std::mt19937 random(20240602);
  std::string garbage(64 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  const std::string longRow = "c1 c 0.1 0.2 0.3" + std::string(1 << 20, ' ') + "1\n";
  const std::vector<std::pair<std::string, int>> texts = {
      {"", 0},
      {garbage, 0},
      {std::string(1 << 20, '_'), 0},
      {CifHead + AtomLoop + longRow, 1},
      {CifHead + AtomLoop + std::string(1 << 20, 'c') + " c 0 0 0\n", 1},
      {CifHead + "loop_\n" + std::string(20, '\n') + "_atom_site_fract_x\n" + std::string(30, 'x') +
           "\n",
       1},
      {CifHead + "loop_\n" + std::string(300, '_') + "\n" + AtomLoop.substr(6) + "x c1 c 0 0 0\n",
       1},
  };
  for (const auto& [text, result] : texts) EXPECT_EQ(Read(text), result) << text.substr(0, 40);
  Read(CifHead + AtomLoop + longRow);
  EXPECT_EQ(Labels(), Strings{"C1"});
}

TEST_F(CifReader, OnlyTheFirstTenColumnsOfALoopAreMapped) {
  std::string tags = "loop_\n";
  for (int i = 0; i < 10; ++i) tags += "_atom_site_other_" + std::to_string(i) + "\n";
  Read(CifHead + tags + AtomLoop.substr(6) + "a b c d e f g h i j c1 c 0.1 0.2 0.3\n");
  EXPECT_TRUE(Molecule->Atoms.empty());
  EXPECT_TRUE(FrontEnd.Messages.empty());

  // The tenth column is still mapped.
  tags = "loop_\n";
  for (int i = 0; i < 9; ++i) tags += "_atom_site_other_" + std::to_string(i) + "\n";
  Read(CifHead + tags + "_atom_site_label\na b c d e f g h i n1\n");
  EXPECT_EQ(Labels(), Strings{"N1"});
}

TEST_F(CifReader, LoadErrorsReachTheCaller) {
  EXPECT_THROW(ReadCif(*Molecule, Env.Root() + "missing.cif"), EFileOpenError);
  EXPECT_THROW(ReadIns(*Molecule, Env.Root() + "missing.ins"), EFileOpenError);
}

// ---- the reader by extension ----

TEST_F(CifReader, ReadStructureFilePicksTheReaderByExtensionInAnyCase) {
  const std::string cif = CifHead + AtomLoop + "c1 c 0 0 0\n";
  const std::string ins = InsHead + "C1 1 0 0 0\n";
  const std::string mol =
      "\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n";
  struct TCase {
    std::string name, text;
    bool read;
    std::string title;  // after reading; "kept" when the molecule was left alone
  };
  const std::vector<TCase> cases = {
      {"a.cif", cif, true, "TEST1"},           {"A.CIF", cif, true, "TEST1"},
      {"a.Ins", ins, true, "TEST IN P2(1)/C"}, {"a.RES", ins, true, "TEST IN P2(1)/C"},
      {"a.MoL", mol, true, MolTitle},          {"a.pbd", cif, true, "kept"},
      {"a.txt", cif, false, "kept"},           {"a.cif.bak", cif, false, "kept"},
      {"dir.cif/a", cif, false, "kept"},       {"noextension", cif, false, "kept"},
  };
  for (const TCase& c : cases) {
    Molecule->Clear();
    Molecule->Title = "kept";
    const std::string path = Write(c.name, c.text);
    EXPECT_EQ(ReadStructureFile(*Molecule, path), c.read) << c.name;
    EXPECT_EQ(Molecule->Title, c.title) << c.name;
  }
}

// ---- the shared structure files ----

class SharedStructureFiles : public TReaderFixture {};

// Every CIF, SHELX and MOL file of the shared data, read by extension with the element
// table the build installs beside the programs. Files not listed must give atoms and no
// message; the listed ones were counted by hand.
TEST_F(SharedStructureFiles, EveryFileReadsWithTheInstalledElementTable) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  UseOrganiser(ProgramFolder());
  constexpr std::size_t Any = std::string::npos;
  struct TExpected {
    std::size_t atoms = Any, bonds = Any;
    Strings labels = {}, elements = {};  // empty: not checked
    Strings messages = {};
    bool skipped = false;
  };
  const Strings thpp = {"F1", "F2",  "N8",  "N3", "C9",  "C4",  "N5",  "C2",  "C10",
                        "C1", "C11", "C13", "C6", "N12", "C7A", "C14", "C7B", "C3"};
  const std::map<std::string, TExpected> expected = {
      {"cif/1000007.cif", {.labels = {"Mg", "Ca", "Si", "O1", "O2", "O3"}}},
      // The type symbols (cu1+, se2-) are no elements: the labels give them.
      {"cif/1004008-90-dot.cif",
       {.labels = {"Cu1", "Cr1", "P1", "Se1", "Se2", "Se3"},
        .elements = {"Cu", "Cr", "P", "Se", "Se", "Se"}}},
      {"cif/2104737.cif", {.labels = {"Si1"}}},
      {"cif/668839.cif", {.atoms = 0, .skipped = true}},  // two data blocks
      {"shelx/thpp.ins", {.labels = thpp}},
      {"shelx/shelx.ins", {.atoms = 0}},  // a heavy-atom search without atoms
      {"shelx/sucrose_p1.res", {.atoms = 90}},
      {"shelx/CaF_Ag3.res", {.labels = {"CA01", "F002"}}},  // the Q peaks follow END
      // HKLF with its transformation matrix passes every test of an atom line (H, SFAC
      // number 4, three numbers) and becomes an atom of the fourth SFAC element.
      {"shelx/1552546_shelx_res_file.res",
       {.labels = {"K001", "SI03", "SI04", "AL02", "TI02", "O006", "O007", "O008", "O009", "O00A",
                   "OH05", "H13", "HKLF"}}},
      {"mol/bzr_q1.mol", {.atoms = 25, .bonds = 28}},
      {"mol/bzr_002.mol", {.atoms = 19, .bonds = 21}},
      {"mol/bzr_010.mol", {.atoms = 19, .bonds = 21}},
      {"mol/pubchem.200_000.mol", {.atoms = 22, .bonds = 22}},
      {"mol/first_200.props_165.mol", {.atoms = 5, .bonds = 4}},
      {"mol/first_200.props_018.mol", {.atoms = 7, .bonds = 6}},
      {"mol/first_200.props_CHG.mol", {.atoms = 14, .bonds = 14}},
      {"mol/cdk2_000.mol", {.atoms = 30, .bonds = 31}},
      {"mol/egfr_I.mol", {.atoms = 28, .bonds = 30}},
      // Three R# atoms make no atom, so the bond 8-15 names an atom past the 14th: the
      // bonds before it stay.
      {"mol/CHEMBL2321810_scaffold.mol",
       {.atoms = 14, .bonds = 14, .messages = {"MDL MOL file: wrong bond's atom indexes!"}}},
  };

  std::size_t seen = 0, listed = 0;
  for (const char* folder : {"cif", "shelx", "mol"}) {
    for (const auto& entry : std::filesystem::directory_iterator(data + "structures/" + folder)) {
      const std::string name = std::string(folder) + "/" + entry.path().filename().string();
      const auto found = expected.find(name);
      const TExpected want = found != expected.end() ? found->second : TExpected{};
      listed += found != expected.end();
      ++seen;
      FrontEnd.Messages.clear();
      FrontEnd.Memo.clear();
      ASSERT_TRUE(ReadStructureFile(*Molecule, entry.path().string())) << name;
      EXPECT_EQ(FrontEnd.MessageTexts(), want.messages) << name;
      EXPECT_EQ(FrontEnd.Memo.size(), want.skipped ? 1u : 0u) << name;
      if (want.atoms != Any) {
        EXPECT_EQ(Molecule->Atoms.size(), want.atoms) << name;
      }
      if (want.atoms == Any && want.labels.empty()) {
        EXPECT_GT(Molecule->Atoms.size(), 0u) << name;
      }
      if (want.bonds != Any) {
        EXPECT_EQ(Molecule->Bonds.size(), want.bonds) << name;
      }
      if (!want.labels.empty()) {
        EXPECT_EQ(Labels(), want.labels) << name;
      }
      if (!want.elements.empty()) {
        EXPECT_EQ(Elements(), want.elements) << name;
      }
      for (const auto& atom : Molecule->Atoms) {
        EXPECT_NE(atom->AtomType, nullptr) << name << " " << atom->Label;
        EXPECT_TRUE(std::isfinite(atom->Coords.x) && std::isfinite(atom->Coords.y) &&
                    std::isfinite(atom->Coords.z))
            << name << " " << atom->Label;
      }
    }
  }
  EXPECT_EQ(listed, expected.size()) << "a listed file is missing from the shared data";
  EXPECT_GE(seen, 50u);
}

// The same files cut short at many points: whatever is left reads without harm.
TEST_F(SharedStructureFiles, TruncatedFilesReadWithoutHarm) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  UseOrganiser(ProgramFolder());
  for (const char* folder : {"cif", "shelx", "mol"}) {
    for (const auto& entry : std::filesystem::directory_iterator(data + "structures/" + folder)) {
      const std::string bytes = LoadFileBytes(entry.path().string());
      const std::string name = entry.path().filename().string();
      // Cuts at a spread of points, some inside lines and some inside numbers.
      for (std::size_t cut = 1; cut < bytes.size(); cut += 1 + bytes.size() / 23) {
        const std::string path =
            Write("cut-" + std::to_string(cut) + "-" + name, bytes.substr(0, cut));
        ASSERT_NO_THROW(ReadStructureFile(*Molecule, path)) << name << " cut at " << cut;
        for (const auto& atom : Molecule->Atoms) ASSERT_NE(atom->AtomType, nullptr) << name;
      }
    }
  }
}

}  // namespace
}  // namespace karven
