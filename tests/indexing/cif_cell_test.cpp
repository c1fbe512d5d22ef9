// The thorough CIF cell reader: legal CIFs that the line scanner rejects.
#include "indexing/cif_cell.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "indexing/ins.h"
#include "platform/errors.h"
#include "support/temp_env.h"

namespace karven {
namespace {

using test::TTempEnvironment;
using test::WriteFile;

using TCellValues = std::array<double, 6>;  // a, b, c (Å), alpha, beta, gamma (degrees)

const TCellValues Values = {7.8783, 10.4689, 16.068, 90, 95.147, 90};

// The six cell values under the core names, each with its value as written.
std::string CoreCell(const std::string& separator = " ") {
  return "_cell_length_a" + separator + "7.8783(2)\n_cell_length_b" + separator +
         "10.4689(3)\n_cell_length_c" + separator + "16.068(4)\n_cell_angle_alpha" + separator +
         "90\n_cell_angle_beta" + separator + "95.147(2)\n_cell_angle_gamma" + separator + "90\n";
}

struct TCase {
  const char* label;
  std::string text;
  bool accepted;
  int lattice;  // checked only when accepted, with the cell Values
};

TEST(ThoroughCifCellReader, ReadsLegalFilesTheLineScannerRejects) {
  const std::string hm = "_symmetry_space_group_name_H-M 'P 1 21/n 1'\n";
  const std::vector<TCase> cases = {
      {"value on the line after its name", "data_a\n" + hm + CoreCell("\n") + "_cell_volume 1320\n",
       true, 1},
      {"tab between name and value", "data_a\n" + hm + CoreCell("\t") + "_cell_volume 1\n", true,
       1},
      {"cell last in the file", "data_a\n_space_group_name_H-M_alt 'C 1 2/c 1'\n" + CoreCell(),
       true, 7},
      {"quoted cell values and a symbol on the next line",
       "data_a\n_cell_length_a '7.8783(2)'\n_cell_length_b \"10.4689\"\n_cell_length_c 16.068\n"
       "_cell_angle_alpha 90\n_cell_angle_beta 95.147\n_cell_angle_gamma 90\n"
       "_symmetry_space_group_name_H-M\n'I 41/a'\n",
       true, 2},
      {"CIF 2 header and dotted names",
       "#\\#CIF_2.0\ndata_a\n_space_group.name_H-M_alt 'F d d d'\n_cell.length_a 7.8783(2)\n"
       "_cell.length_b 10.4689(3)\n_cell.length_c 16.068(4)\n_cell.angle_alpha 90\n"
       "_cell.angle_beta 95.147(2)\n_cell.angle_gamma 90\n",
       true, 4},
      {"Hall symbol only", "data_a\n_space_group_name_Hall '-C 2yc'\n" + CoreCell(), true, 7},
      {"older Hall name only",
       "data_a\n" + CoreCell() + "_symmetry_space_group_name_Hall '-P 2yn'\n", true, 1},
      {"H-M placeholder, Hall symbol",
       "data_a\n_symmetry_space_group_name_H-M ?\n_space_group_name_Hall ' I 4bw -1bw'\n" +
           CoreCell(),
       true, 2},
      {"symmetry operators only, A centring",
       "data_a\n" + CoreCell() +
           "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'-x, -y, -z'\n"
           "'x, y+1/2, z+1/2'\n'-x, -y+1/2, -z+1/2'\n",
       true, 5},
      {"older operator name, rhombohedral obverse with translations out of the cell",
       "data_a\n" + CoreCell() +
           "loop_\n_symmetry_equiv_pos_as_id\n_symmetry_equiv_pos_as_xyz\n1 x,y,z\n"
           "2 x+2/3,y+1/3,z+1/3\n3 x+1/3,y+2/3,z+5/3\n",
       true, 3},
      {"operators of B centring in a looped block, among other loops",
       "data_a\nloop_\n_atom_type_symbol\nC\nO\n" + CoreCell() +
           "loop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n1 x,y,z\n"
           "2 x+1/2,y,z+1/2\n3 -x,y,-z\n4 -x+1/2,y,-z+1/2\n",
       true, 6},
      {"space-group number only: the standard setting's letter",
       "data_a\n" + CoreCell() + "_space_group_IT_number 15\n", true, 7},
      {"older number name, a rhombohedral group",
       "data_a\n" + CoreCell() + "_symmetry_Int_Tables_number 148\n", true, 3},
      {"the first block with a cell counts",
       "data_global\n_journal_year 1999\ndata_b\n" + hm + CoreCell("\t") +
           "data_c\n_symmetry_space_group_name_H-M 'F d d d'\n" + CoreCell(),
       true, 1},
      {"a syntax error after the cell leaves the block read",
       "data_a\n" + hm + CoreCell("\n") + "loop_\n_refln_index_h\n'unclosed\n", true, 1},
      // Rejected: what the file says is not enough, or not CIF.
      {"no lattice anywhere", "data_a\n" + CoreCell("\t"), false, 0},
      {"a lattice only in another block", "data_a\n" + CoreCell("\t") + "data_b\n" + hm, false, 0},
      {"a cell value missing", "data_a\n" + hm + CoreCell("\n").substr(20), false, 0},
      {"a placeholder cell value",
       "data_a\n" + hm + "_cell_length_a\n?\n" + CoreCell("\n").substr(25), false, 0},
      {"reverse rhombohedral operators, no other source",
       "data_a\n" + CoreCell() +
           "loop_\n_space_group_symop_operation_xyz\nx,y,z\nx+1/3,y+2/3,z+1/3\n"
           "x+2/3,y+1/3,z+2/3\n",
       false, 0},
      {"operators that do not parse, no other source",
       "data_a\n" + CoreCell() + "loop_\n_space_group_symop_operation_xyz\nx,y\n", false, 0},
      // gemmi's operator parser multiplies in plain ints: longer numbers and texts than
      // operators have, and rotations no crystal has, are refused before they reach it.
      {"an operator number with more digits than operators have, no other source",
       "data_a\n" + CoreCell() +
           "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'x, y+1/2, z+0001/2'\n",
       false, 0},
      {"an operator text longer than operators are, no other source",
       "data_a\n" + CoreCell() +
           "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'x, y+1/2, z" +
           std::string(80, ' ') + "+1/2'\n",
       false, 0},
      {"a rotation no crystal has, no other source",
       "data_a\n" + CoreCell() +
           "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'x+x, y+1/2, z+1/2'\n",
       false, 0},
      {"a space-group number out of range",
       "data_a\n" + CoreCell() + "_space_group_IT_number 231\n", false, 0},
      {"no data block", CoreCell("\t") + hm, false, 0},
      {"empty file", "", false, 0},
      {"binary bytes", std::string("\0\x01\xff\x7f data_", 11), false, 0},
  };
  TTempEnvironment env;
  TIns ins;
  int number = 0;
  for (const TCase& c : cases) {
    const std::string path = env.Root() + "case" + std::to_string(number++) + ".cif";
    WriteFile(path, c.text);
    // Every case is one the line scanner says no to, so the fallback decides alone.
    EXPECT_FALSE(ins.ReadCifCell(path)) << c.label;
    const bool accepted = ReadCifCellWith(ins, path, true);
    EXPECT_EQ(accepted, c.accepted) << c.label;
    if (!accepted || !c.accepted) continue;
    EXPECT_EQ((TCellValues{ins.a, ins.b, ins.c, ins.alpha, ins.beta, ins.gamma}), Values)
        << c.label;
    EXPECT_EQ(ins.lattice, c.lattice) << c.label;
    // Switched off, the classic answer stands.
    EXPECT_FALSE(ReadCifCellWith(ins, path, false)) << c.label;
  }
}

TEST(ThoroughCifCellReader, LetsTheFileErrorThrough) {
  TTempEnvironment env;
  TIns ins;
  EXPECT_THROW(ReadCifCellThorough(ins, env.Root() + "missing.cif"), EFileOpenError);
}

}  // namespace
}  // namespace karven
