// The cell search as the main window and karven-cli run it: reading the query
// from its texts, and the query over every listed index file.
#pragma once

#include <array>
#include <string>

#include "geometry/cell.h"
#include "storage/ciffile.h"

namespace karven {

class TWorkspace;

inline constexpr const char* MsgFillAllFields = "Please, fill all the fields to perform search...";
inline constexpr const char* MsgIndexFileMissing = "Cannot find the index file: ";
// What a user without a cell index does first, a line each.
inline constexpr const char* MsgFirstSteps[] = {
    "1. No index yet: in Preferences..., list the folders that hold your structure files.",
    "2. In Tools..., Update indexes them.",
    "3. Then type a cell and press Search.",
};
inline constexpr const char* DefaultDeviation = "0.01";

enum class TQueryRead {
  EmptyField,      // a cell field holds no character
  UnknownLattice,  // the lattice text is none of P I R F A B C
  NotANumber,      // a cell field holds something other than a number (TypedNumber)
  Read
};

// The box of a query field that is not a number: this line, then the field's name
// and its text on a second line (NotANumberText).
inline constexpr const char* MsgNotANumber =
    "Please, type a number in every field to perform search...";
// MsgNotANumber with the line naming the field `name` and its text.
std::string NotANumberText(const std::string& name, const std::string& text);

// The lattice code of a drop-down text (1 for "P" ... 7 for "C", any case), or 0.
std::int16_t LatticeCodeOf(const std::string& text);

// The six texts a, b, c, alpha, beta, gamma and the lattice text as a query cell:
// every value zero but the six parameters (TypedNumber, so "9,7397" is 9.7397) and the
// code. An empty field is found before an unknown lattice, and that before a field
// that is not a number; the position of the field that is (0 for a ... 5 for gamma)
// goes to `badField`.
// The Niggli values are left to the caller's ReduceCell.
TQueryRead ReadCellQuery(const std::array<std::string, 6>& fields, const std::string& latticeText,
                         TCell& query, std::size_t* badField = nullptr);

// Empties the workspace's cell index, loads every listed index file into it (a
// missing one shown and passed over) and runs the query once over all of them, with
// a progress window that disables `window`. The hits point into the cell index.
// With `added`, the query also looks for the records that fit in another setting of
// their lattice (TCifIndex::FindCellsInAnySetting) and lists them there; without it,
// the search is the four tests of CellsMatch alone.
void SearchCells(TWorkspace& workspace, const TCell& query, double deviation, TCifHits& hits,
                 TWindowHandle window, TSettingHits* added = nullptr);

// The cell search of both front ends: the query reduced, then SearchCells. A query
// that cannot be reduced has shown why and is searched with what the attempt left:
// its raw cell still finds the structures given in the same setting. With `searched`,
// the query as searched (reduced) is kept there.
void ReduceAndSearchCells(TWorkspace& workspace, TCell query, double deviation, TCifHits& hits,
                          TWindowHandle window, TSettingHits* added = nullptr,
                          TCell* searched = nullptr);

}  // namespace karven
