// karven_index_check HOME: reads index.dat and cindex.dat of a home folder as a search
// would and says, for each, whether it read back whole, with its count of records.
// Exit 0 when every file there read back whole (a missing one counts as whole), 1 when
// one met damage or could not be read. bench/kill_test.sh runs it after every kill.
#include <cstdio>
#include <exception>
#include <string>

#include "cli/terminal_frontend.h"
#include "connectivity/conindex.h"
#include "storage/ciffile.h"

namespace karven {
namespace {

bool CheckCellIndex(const std::string& path) {
  TCifIndex index;
  const TIndexLoad loaded = index.Load(path, false);
  switch (loaded) {
    case TIndexLoad::Missing:
      std::printf("index.dat missing\n");
      return true;
    case TIndexLoad::Read:
      std::printf("index.dat whole %lld\n", static_cast<long long>(index.RecordCount()));
      return true;
    case TIndexLoad::Damaged:
      std::printf("index.dat damaged %lld\n", static_cast<long long>(index.RecordCount()));
      return false;
    case TIndexLoad::Unreadable:
      break;
  }
  std::printf("index.dat unreadable\n");
  return false;
}

bool CheckConIndex(const std::string& path) {
  TConIndex index;
  try {
    const bool whole = index.Load(path);
    std::printf("cindex.dat %s %d\n", whole ? "whole" : "damaged", index.Count());
    return whole;
  } catch (const std::exception& error) {
    std::printf("cindex.dat %s\n", error.what());
    // A missing file is whole: no save has made one yet.
    return std::string(error.what()).find("No such file") != std::string::npos;
  }
}

}  // namespace
}  // namespace karven

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: karven_index_check HOME\n");
    return 2;
  }
  karven::TTerminalFrontEnd frontEnd;
  const std::string home = std::string(argv[1]) + "/";
  const bool cells = karven::CheckCellIndex(home + "index.dat");
  const bool nets = karven::CheckConIndex(home + "cindex.dat");
  return cells && nets ? 0 : 1;
}
