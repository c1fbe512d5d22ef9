// ReduceCell: the Niggli reduced primitive cell of a centred cell.
#pragma once

#include "geometry/cell.h"

namespace karven {

inline constexpr const char* MsgUnknownCentering = "Cannot reduce the cell: unknown centering...";
inline constexpr const char* MsgNoNiggliCell = "Cannot evaluate the niggli cell...";

// Fills the Niggli fields of `cell` from its six parameters and lattice code.
// False after showing one of the two boxes above:
//  - lattice code outside 1..7: the record is unchanged;
//  - no convergence in 100 passes, or values that describe no cell it can reduce
//    (NaN, metric values beyond 32 bits, a shortest vector whose square rounds to
//    0 Å² as in flat cells): the Niggli fields hold the primitive cell.
bool ReduceCell(TCell& cell);

}  // namespace karven
