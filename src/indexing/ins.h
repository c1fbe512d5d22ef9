// TIns: the record both cell readers fill, and the INS/RES and CIF cell readers.
#pragma once

#include <cstdint>
#include <string>

namespace karven {

class TIns {
 public:
  // Reads CELL and LATT of a SHELX instruction file. True when a complete CELL
  // and a LATT instruction were found. EFileOpenError when unreadable.
  bool ReadInsCell(const std::string& fileName);
  // Reads the six cell data names and the space-group symbol of a CIF file. True
  // when all six and a lattice code were found. EFileOpenError when unreadable.
  bool ReadCifCell(const std::string& fileName);

  double a = 0, b = 0, c = 0;             // Å, as written
  double alpha = 0, beta = 0, gamma = 0;  // degrees, as written
  std::int16_t lattice = 0;               // lattice code, as read (no range check)
};

}  // namespace karven
