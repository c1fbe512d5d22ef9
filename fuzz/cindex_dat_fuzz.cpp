// The connectivity index file cindex.dat; then a title search and a substructure search
// over what was read, nested (no progress window).
#include <cstddef>
#include <cstdint>
#include <string>

#include "connectivity/conindex.h"
#include "connectivity/matcher.h"
#include "fuzz_support.h"
#include "platform/errors.h"

using namespace karven;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InstallQuietFrontEnd();
  const std::string path = fuzz::WriteInput("cindex.dat", data, size);
  TConIndex index;
  try {
    index.Load(path);
  } catch (const EPlatformError&) {
    return 0;  // unreadable, or a neighbour outside its net: reported by the caller
  }
  index.Count();
  TConHits hits;
  index.SearchTitle("C", hits, true);
  hits.clear();
  TNet query;  // two nodes of element 6, bonded
  query.Nodes.resize(2);
  query.Nodes[0] = {-1, 0, 6, 0, 1};
  query.Nodes[1] = {-1, 0, 6, 1, 1};
  query.Links = {1, 0};
  index.SearchStructure(nullptr, query, true, hits);
  hits.clear();
  index.SearchStructureExact(query, true, hits);
  return 0;
}
