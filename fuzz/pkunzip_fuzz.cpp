// The archive input of the unzip tool: the bytes opened as a ZIP archive and as a tar
// archive (the name decides which), every member listed and every member that may be
// read handed through, its size and CRC checked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "pkunzip/archive.h"

using namespace karven;

namespace {

void ReadAll(const std::string& path) {
  const auto archive = pkunzip::OpenArchive(path);
  if (archive->State() != pkunzip::TArchive::TState::Open) return;
  std::uint64_t total = 0;
  for (const pkunzip::TMember& member : archive->Members()) {
    if (!member.Refusal.empty()) continue;
    archive->Read(member, [&total](const char*, std::size_t size) { total += size; });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte chooses the reader, so that one corpus holds both kinds.
  if (size == 0) return 0;
  const bool tar = (data[0] & 1) != 0;
  ReadAll(fuzz::WriteInput(tar ? "input.tar.gz" : "input.zip", data + 1, size - 1));
  return 0;
}
