// The cell index file index.dat, read through the stream's window as a search reads it;
// then a cell search over what was read, nested (no progress window). The search in other
// settings is left out: its lattice arithmetic, not the reading, would take the time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "geometry/cell.h"
#include "platform/errors.h"
#include "storage/ciffile.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  const std::string path = fuzz::WriteInput("index.dat", data, size);
  TCifIndex index;
  index.Load(path, false);
  index.RecordCount();
  TCell query;
  query.a = query.b = query.c = 10;
  query.alpha = query.beta = query.gamma = 90;
  query.lattice = 1;
  TCifHits hits;
  index.FindCells(query, 0.5, hits, true);
  return 0;
}
