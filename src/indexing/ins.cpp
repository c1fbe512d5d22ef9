// The cell readers for the index: CELL and LATT of SHELX files, cell data names of CIF files.
#include "indexing/ins.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "geometry/cell.h"
#include "platform/files.h"
#include "platform/text.h"

namespace karven {

namespace {

// The lattice code of a LATT number: its magnitude, kept in the 16-bit field. The
// magnitude is taken unsigned so that no value overflows, and the conversion to the
// narrow field wraps (defined since C++20); real files hold -7..7, where it is exact.
std::int16_t LatticeOfLatt(std::int64_t latt) {
  std::uint64_t magnitude = latt < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(latt)
                                     : static_cast<std::uint64_t>(latt);
  return static_cast<std::int16_t>(magnitude);
}

// The instruction names, lower-cased: the first token of a line is matched in any case.
constexpr std::string_view CellInstruction = "cell";
constexpr std::string_view LattInstruction = "latt";

// CELL carries the wavelength before the six cell parameters.
constexpr int CellParameterCount = 6;

// The code of the first lattice letter in `value` (case folded), or 0 when it has none.
// Quotes, digits, signs and other letters before it are passed over.
std::int16_t LatticeOfSymbol(std::string_view value) {
  for (char c : value)
    if (std::int16_t code = LatticeCodeOfLetter(c); code != 0) return code;
  return 0;
}

// The space-group symbol under its older data name and under the newer one, which
// current files write instead; both are read the same way.
constexpr std::array<std::string_view, 2> SymbolNames = {"_symmetry_space_group_name_h-m",
                                                         "_space_group_name_h-m_alt"};

bool IsSymbolName(std::string_view token) {
  for (std::string_view name : SymbolNames)
    if (SameTextAscii(token, name)) return true;
  return false;
}

}  // namespace

bool TIns::ReadInsCell(const std::string& fileName) {
  // Read from the disk only as far as the scan goes.
  TFileLineReader lines(fileName);
  bool cellFound = false, lattFound = false;
  double* const cellFields[CellParameterCount] = {&a, &b, &c, &alpha, &beta, &gamma};
  for (std::string_view line; lines.Next(line);) {
    TSpaceTokens tokens(line);
    std::string_view token;
    if (!tokens.Next(token)) continue;
    if (SameTextAscii(token, CellInstruction)) {
      // The wavelength comes first and is not needed.
      if (!tokens.Next(token)) return false;
      for (double* field : cellFields) {
        if (!tokens.Next(token)) return false;
        *field = TokenToFloat(token);
      }
      cellFound = true;
    } else if (SameTextAscii(token, LattInstruction)) {
      if (!tokens.Next(token)) return false;
      lattice = LatticeOfLatt(TokenToInt(token));
      lattFound = true;
    } else {
      continue;
    }
    // Both instructions stand near the top, so the rest of the file is never scanned.
    if (cellFound && lattFound) return true;
  }
  return false;
}

bool TIns::ReadCifCell(const std::string& fileName) {
  struct TCellName {
    std::string_view name;
    double TIns::*field;
  };
  static constexpr std::array<TCellName, CellParameterCount> CellNames = {{
      {"_cell_length_a", &TIns::a},
      {"_cell_length_b", &TIns::b},
      {"_cell_length_c", &TIns::c},
      {"_cell_angle_alpha", &TIns::alpha},
      {"_cell_angle_beta", &TIns::beta},
      {"_cell_angle_gamma", &TIns::gamma},
  }};

  a = b = c = alpha = beta = gamma = 0.0;
  lattice = 0;
  // The cell block stands near the top: reflection data further on are never read.
  TFileLineReader lines(fileName);
  for (std::string_view line; lines.Next(line);) {
    // Names are compared case-folded token by token, which matches what lower-casing
    // the whole line first would give: folding never creates or removes a space.
    TSpaceTokens tokens(line);
    std::string_view token;
    if (!tokens.Next(token) || token.front() != '_') continue;

    const TCellName* cellName = nullptr;
    for (const TCellName& entry : CellNames)
      if (SameTextAscii(token, entry.name)) {
        cellName = &entry;
        break;
      }
    if (cellName) {
      // The value must stand on the name's line; a placeholder or a quoted value has
      // no numeric prefix and leaves the parameter at 0, i.e. not found.
      if (!tokens.Next(token)) return false;
      this->*(cellName->field) = TokenToFloat(token);
      // No completeness check on a cell line: the check waits for the next data name.
      continue;
    }
    if (IsSymbolName(token)) {
      // Only the first token of the value is looked at ("'P" of 'P 21/c').
      if (!tokens.Next(token)) return false;
      std::int16_t code = LatticeOfSymbol(token);
      if (code != 0) lattice = code;
    }
    // Any other data name ends the scan once everything is known; in ordinary files that
    // is the cell volume, right after the cell block, so atom and reflection loops are
    // never looked at.
    if (a != 0.0 && b != 0.0 && c != 0.0 && alpha != 0.0 && beta != 0.0 && gamma != 0.0 &&
        lattice != 0)
      return true;
  }
  return false;
}

}  // namespace karven
