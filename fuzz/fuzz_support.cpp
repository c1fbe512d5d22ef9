#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "indexing/ins.h"
#include "indexing/records.h"
#include "platform/frontend.h"
#include "storage/ciffile.h"

namespace karven::fuzz {
namespace {

class TQuietFrontEnd : public TFrontEnd {
 public:
  TMsgResult MessageBox(const std::string&, const std::string&, TMsgIcon,
                        TMsgButtons buttons) override {
    return buttons == TMsgButtons::YesNo ? TMsgResult::No : TMsgResult::Ok;
  }
  std::unique_ptr<TProgress> CreateProgress() override {
    return std::make_unique<TSilentProgress>();
  }
  void ClearMemo() override {}
  void AddToMemo(const std::string&) override {}
  void ProcessMessages() override {}
};

}  // namespace

void InstallQuietFrontEnd() {
  static TQuietFrontEnd frontEnd;
  static const bool installed = (SetFrontEnd(&frontEnd), true);
  static_cast<void>(installed);
}

const std::string& ScratchFolder() {
  // Never destroyed, so that the exit handler that removes the folder can still name it.
  static const std::string& folder = *new std::string([] {
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? "/dev/shm"
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "karven-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder");
    std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
    return pattern + "/";
  }());
  return folder;
}

std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchFolder() + name;
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) throw std::runtime_error("cannot write " + path);
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(file, data + written, size - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(file);
  return path;
}

void ReduceCell(const TIns& cell) {
  TCifFile record;
  SetCell(record, cell);
  record.ComputeNiggli();
}

}  // namespace karven::fuzz
