// Copies of real structure files with cells of their own, as plain trees and as ZIP
// archives, for the benchmarks of the index update.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace karven::bench {

// A real file whose cell lines the copies rewrite.
struct TTemplate {
  std::string Text;
  bool Ins = false;
  std::array<double, 6> Cell{};  // a, b, c in Å; alpha, beta, gamma in degrees
};

// The CIF files (or, with `ins`, the SHELX .ins files) of the shared data folder that
// the readers accept, in name order.
std::vector<TTemplate> LoadTemplates(const std::string& dataFolder, bool ins);

struct TTree {
  int Files = 0;
  double Bytes = 0;
};

// `files` copies under `tree` in 10 × 10 leaf folders (a tree of three levels), one in
// a hundred of them an .ins copy, each with a cell of its own.
TTree BuildPlainTree(const std::string& tree, int files, const std::vector<TTemplate>& cifs,
                     const std::vector<TTemplate>& inses);

// `archives` ZIP archives under `tree`, of `members` CIF copies each, built with libzip.
// False when one cannot be written.
bool BuildArchiveTree(const std::string& tree, const std::vector<TTemplate>& cifs, int archives,
                      int members);

}  // namespace karven::bench
