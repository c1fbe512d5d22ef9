/*
 * Builds a reproducible test structure and writes it out as text in two formats. GenerateStructure
 * fills a cubic cell with jittered grid points stored as fractions of its edge. GeneratedRes and
 * GeneratedCif each walk that list in order and derive the element from the atom's index through
 * the shared tables, so both texts describe the same atoms.
 */
#include "generated_structures.h"

#include <cmath>
#include <cstdio>
#include <random>

TGeneratedStructure GenerateStructure(int atoms) {
  constexpr double Spacing = 1.45;
  // Rounding up gives a grid with room for every atom: 40000 atoms need side 35, so the edge is
  // 50.75 and the last layers stay partly empty.
  const int side = static_cast<int>(std::ceil(std::cbrt(atoms)));
  TGeneratedStructure g{side * Spacing, {}};
  // The fixed seed makes repeated runs measure the same structure.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-0.12, 0.12);
  for (int i = 0; i < atoms; ++i) {
    // x runs fastest, then y, then z: with side 35, atom 1300 lands at (5, 2, 1).
    const int x = i % side, y = i / side % side, z = i / (side * side);
    // Jitter can push atoms at index 0 slightly below zero; the fractions are not wrapped into the
    // cell.
    g.Fractional.push_back({(x * Spacing + jitter(random)) / g.Edge,
                            (y * Spacing + jitter(random)) / g.Edge,
                            (z * Spacing + jitter(random)) / g.Edge});
  }
  return g;
}

namespace {

const char* const Symbols[] = {"C", "C", "H", "O", "N"};
// One-based positions in the SFAC line of GeneratedRes, parallel to Symbols; change all three
// together.
const int SfacNumbers[] = {1, 1, 2, 3, 4};

}  // namespace

std::string GeneratedRes(const TGeneratedStructure& g) {
  char line[160];
  std::string text = "TITL generated\n";
  std::snprintf(line, sizeof line, "CELL 0.71073 %.4f %.4f %.4f 90 90 90\n", g.Edge, g.Edge,
                g.Edge);
  text += line;
  text += "LATT -1\nSFAC C H O N\nUNIT 1 1 1 1\n";
  for (std::size_t i = 0; i < g.Fractional.size(); ++i) {
    const auto& p = g.Fractional[i];
    // SHELX labels have at most four characters, so the numbers repeat.
    std::snprintf(line, sizeof line, "%s%zu %d %.6f %.6f %.6f 11.00000 0.05\n", Symbols[i % 5],
                  i % 999 + 1, SfacNumbers[i % 5], p[0], p[1], p[2]);
    text += line;
  }
  return text + "HKLF 4\nEND\n";
}

std::string GeneratedCif(const TGeneratedStructure& g) {
  char line[160];
  std::string text = "data_generated\n";
  for (const char* axis : {"a", "b", "c"}) {
    std::snprintf(line, sizeof line, "_cell_length_%s %.4f\n", axis, g.Edge);
    text += line;
  }
  text += "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  text +=
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
  for (std::size_t i = 0; i < g.Fractional.size(); ++i) {
    const auto& p = g.Fractional[i];
    // The running number is not wrapped here, so each label is unique. The (3) is the standard
    // uncertainty in the last digit.
    std::snprintf(line, sizeof line, "%s%zu %s %.6f(3) %.6f(3) %.6f(3) 1\n", Symbols[i % 5], i + 1,
                  Symbols[i % 5], p[0], p[1], p[2]);
    text += line;
  }
  return text;
}
