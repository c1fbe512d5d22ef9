// The thorough CIF cell reader, built on gemmi's CIF parser and space-group tables.
#include "indexing/cif_cell.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/symmetry.hpp>
#include <string_view>
#include <vector>

#include "geometry/cell.h"
#include "indexing/ins.h"
#include "platform/cif_document.h"
#include "platform/files.h"
#include "platform/text.h"

namespace karven {

namespace {

namespace cif = gemmi::cif;

// Each quantity under the names files use for it: the core CIF 1.1 name first, then the
// older or newer core name, then the dotted DDLm forms of CIF 2 files.
using TNames = TCifNames;

const TNames HermannMauguinNames = {"_symmetry_space_group_name_H-M", "_space_group_name_H-M_alt",
                                    "_symmetry.space_group_name_H-M", "_space_group.name_H-M_alt"};
const TNames HallNames = {"_space_group_name_Hall", "_symmetry_space_group_name_Hall",
                          "_space_group.name_Hall", "_symmetry.space_group_name_Hall"};
const TNames SymmetryOperatorNames = {
    "_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz",
    "_space_group_symop.operation_xyz", "_symmetry_equiv.pos_as_xyz"};
const TNames NumberNames = {"_space_group_IT_number", "_symmetry_Int_Tables_number",
                            "_space_group.IT_number", "_symmetry.Int_Tables_number"};

// The number of space groups in International Tables A.
constexpr int SpaceGroupCount = 230;

// The lattice code of the first letter of `symbol`, when that letter is a lattice letter.
// Signs and spaces before it are passed over ("-P 2ybc" is a Hall symbol of lattice P).
std::int16_t CodeOfFirstLetter(std::string_view symbol) {
  const auto letter = std::find_if(symbol.begin(), symbol.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
  return letter == symbol.end() ? 0 : LatticeCodeOfLetter(*letter);
}

// The operator texts of crystals are short and their numbers have a digit or two
// ("-x+y+2/3"). gemmi's parser multiplies the numbers it reads in plain ints, so a longer
// text or number could overflow them: such a text is no operator of a crystal.
constexpr std::size_t MaxOperatorLength = 80;
constexpr std::size_t MaxOperatorDigits = 3;

bool OperatorTextFits(std::string_view text) {
  if (text.size() > MaxOperatorLength) return false;
  std::size_t digits = 0;
  for (const char c : text) {
    digits = c >= '0' && c <= '9' ? digits + 1 : 0;
    if (digits > MaxOperatorDigits) return false;
  }
  return true;
}

// True when every rotation entry is -1, 0 or 1 (in gemmi's units), as in every operator
// of a crystal; larger ones could overflow the products the centring search forms.
bool RotationFits(const gemmi::Op& op) {
  for (const auto& row : op.rot)
    for (const int value : row)
      if (value < -gemmi::Op::DEN || value > gemmi::Op::DEN) return false;
  return true;
}

// The lattice of the pure translations among the operators, when they are exactly the
// centring vectors of one of the seven lattices; 0 otherwise (an operator that does not
// parse or is no operator of a crystal, or the reverse rhombohedral setting, which no
// lattice code stands for).
std::int16_t CodeOfOperators(const std::vector<std::string>& operators) {
  if (operators.empty()) return 0;
  std::vector<gemmi::Op> ops;
  try {
    for (const std::string& text : operators) {
      if (!OperatorTextFits(text)) return 0;
      ops.push_back(gemmi::parse_triplet(text).wrap());
      if (!RotationFits(ops.back())) return 0;
    }
  } catch (const std::exception&) {
    return 0;
  }
  gemmi::GroupOps group = gemmi::split_centering_vectors(ops);
  std::sort(group.cen_ops.begin(), group.cen_ops.end());
  group.cen_ops.erase(std::unique(group.cen_ops.begin(), group.cen_ops.end()), group.cen_ops.end());
  const char letter = group.find_centering();
  return letter == 0 ? 0 : LatticeCodeOfLetter(letter);
}

// The lattice letter of the standard setting of space group `number`.
std::int16_t CodeOfNumber(std::string_view number) {
  const std::int64_t value = TokenToInt(number);
  if (value < 1 || value > SpaceGroupCount) return 0;
  const gemmi::SpaceGroup* group = gemmi::find_spacegroup_by_number(static_cast<int>(value));
  return group == nullptr ? 0 : LatticeCodeOfLetter(group->hm[0]);
}

std::int16_t LatticeOfBlock(cif::Block& block) {
  if (std::int16_t code = CodeOfFirstLetter(FirstCifValue(block, HermannMauguinNames)); code != 0)
    return code;
  if (std::int16_t code = CodeOfFirstLetter(FirstCifValue(block, HallNames)); code != 0)
    return code;
  if (std::int16_t code = CodeOfOperators(CifValues(block, SymmetryOperatorNames)); code != 0)
    return code;
  return CodeOfNumber(FirstCifValue(block, NumberNames));
}

}  // namespace

bool ReadCifCellThorough(TIns& cell, const std::string& fileName) {
  cif::Document document = ReadCifDocument(fileName);
  for (cif::Block& block : document.blocks) {
    std::array<double, 6> values{};
    if (!ReadCifBlockCell(block, values)) continue;
    cell.a = values[0], cell.b = values[1], cell.c = values[2];
    cell.alpha = values[3], cell.beta = values[4], cell.gamma = values[5];
    // The cell's own block must say its lattice: values of two blocks never mix.
    cell.lattice = LatticeOfBlock(block);
    return cell.lattice != 0;
  }
  return false;
}

bool ReadCifCellWith(TIns& cell, const std::string& fileName, bool thorough) {
  if (cell.ReadCifCell(fileName)) return true;
  return thorough && ReadCifCellThorough(cell, fileName);
}

}  // namespace karven
