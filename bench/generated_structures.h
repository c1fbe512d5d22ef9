// Generated structures for the benchmarks: atoms on a jittered cubic grid of 1.45
// Angstrom, about one bonded neighbour in each direction, as in a packed organic
// structure; elements C, C, H, O, N in turn.
#pragma once

#include <array>
#include <string>
#include <vector>

struct TGeneratedStructure {
  double Edge;  // Angstrom, of the cubic cell
  std::vector<std::array<double, 3>> Fractional;
};

TGeneratedStructure GenerateStructure(int atoms);
// The structure as a SHELX result file and as a CIF with type symbols.
std::string GeneratedRes(const TGeneratedStructure& g);
std::string GeneratedCif(const TGeneratedStructure& g);
