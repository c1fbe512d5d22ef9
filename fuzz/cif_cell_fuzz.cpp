// The CIF cell readers: the line scanner, and the full parser where it says no; then the
// Niggli reduction every record of the cell index gets.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "indexing/cif_cell.h"
#include "indexing/ins.h"
#include "platform/errors.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  const std::string path = fuzz::WriteInput("input.cif", data, size);
  try {
    TIns cell;
    if (ReadCifCellWith(cell, path, true)) fuzz::ReduceCell(cell);
  } catch (const EPlatformError&) {
  }
  return 0;
}
