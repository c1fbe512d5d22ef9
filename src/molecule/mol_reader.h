// The MDL MOL reader: the fixed-column connection table of one molecule.
#pragma once

#include <string>
#include <vector>

#include "molecule/atoms.h"

namespace karven {

inline constexpr const char* MolTitle = "KARVEN: Imported from MDL MOL";
inline constexpr const char* MsgWrongBondIndexes = "MDL MOL file: wrong bond's atom indexes!";

// Reads the counts line, atom block and bond block of `lines` (upper-cased in place);
// true when the molecule has atoms afterwards.
bool ReadMolLines(TMolecule& molecule, std::vector<std::string>& lines);
// ReadMolLines on the file's lines, then FileName := path; returns 1. Load errors escape.
int ReadMolFile(TMolecule& molecule, const std::string& path);
// The reader of ".pbd" files: reads nothing, returns 0.
int ReadPbd(TMolecule& molecule, const std::string& path);

}  // namespace karven
