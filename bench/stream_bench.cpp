// How fast the binary stream writes, saves, loads and reads a file of many small
// records, next to reading the same file's bytes. Prints one figure per line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/terminal_frontend.h"
#include "platform/files.h"
#include "storage/stream.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A record shaped like a cell-index entry: a path, a stamp, six doubles and a short.
void WriteRecord(karven::TIniStream& stream, int i) {
  stream.WriteString("/home/crystals/data/set" + std::to_string(i / 1000) + "/structure_" +
                     std::to_string(i) + ".cif");
  stream.WriteInt(0x5A2B1C3D + i);
  for (int k = 0; k < 6; ++k) stream.WriteDouble(10.0 + k + i * 1e-6);
  stream.WriteShort(static_cast<std::int16_t>(1 + i % 7));
}

void Run(int records, const std::string& folder) {
  const std::string path = folder + "/stream-" + std::to_string(records) + ".bin";
  auto start = Clock::now();
  karven::TIniStream out;
  out.WriteInt(records);
  for (int i = 0; i < records; ++i) WriteRecord(out, i);
  const double writeTime = Seconds(start);
  start = Clock::now();
  out.SaveToFile(path);
  const double saveTime = Seconds(start);

  start = Clock::now();
  const std::string bytes = karven::LoadFileBytes(path);
  const double bytesTime = Seconds(start);

  start = Clock::now();
  karven::TIniStream in;
  in.LoadFromFile(path);
  std::int32_t count = 0;
  in.ReadInt(count);
  std::string name;
  std::int32_t stamp = 0;
  double value = 0, sum = 0;
  std::int16_t lattice = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    in.ReadString(name);
    in.ReadInt(stamp);
    for (int k = 0; k < 6; ++k) {
      in.ReadDouble(value);
      sum += value;
    }
    in.ReadShort(lattice);
  }
  const double readTime = Seconds(start);

  const std::string n = std::to_string(records);
  std::printf("stream.records_%s.file_bytes %zu\n", n.c_str(), bytes.size());
  std::printf("stream.records_%s.write_s %.4f\n", n.c_str(), writeTime);
  std::printf("stream.records_%s.save_s %.4f\n", n.c_str(), saveTime);
  std::printf("stream.records_%s.read_bytes_s %.4f\n", n.c_str(), bytesTime);
  std::printf("stream.records_%s.load_and_read_s %.4f\n", n.c_str(), readTime);
  std::printf("stream.records_%s.load_and_read_per_bytes %.2f\n", n.c_str(), readTime / bytesTime);
  if (sum < 0) std::printf("impossible\n");  // keeps the reads from being optimised away
  std::filesystem::remove(path);
}

}  // namespace

int main() {
  karven::TTerminalFrontEnd frontEnd;
  const std::string folder = std::filesystem::temp_directory_path().string();
  for (int records : {10000, 100000, 1000000}) Run(records, folder);
}
