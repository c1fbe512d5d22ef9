// A ZIP archive opened for reading through libzip: its members, which of them may be
// extracted, and their data.
#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace karven::pkunzip {

// Members that would unpack to more than this are left out: a structure file is a few MB
// at most, so a larger member is a damaged or hostile archive, not data KARVEN wants.
constexpr std::uint64_t MemberSizeLimit = std::uint64_t{1} << 30;  // bytes (1 GiB)

// One entry of the archive that is not a folder entry.
struct TMember {
  zip_uint64_t Index = 0;           // libzip's index of the entry
  std::string Name;                 // as stored (UTF-8), '\' separators kept
  std::uint64_t Size = 0;           // declared uncompressed size, bytes
  std::optional<std::time_t> Time;  // modification time, when the archive holds one
  std::string Refusal;              // why it is never written or read; "" when it may be
};

class TArchive {
 public:
  enum class TState {
    Open,
    NotAnArchive,  // read, but not a ZIP archive libzip finds consistent
    Unopenable,    // missing, not permitted, not a regular file, or an input/output error
  };

  explicit TArchive(const std::string& path);
  ~TArchive();
  TArchive(const TArchive&) = delete;
  TArchive& operator=(const TArchive&) = delete;

  TState State() const { return FState; }
  // Why the archive is not open, in the system's or libzip's words.
  const std::string& Problem() const { return FProblem; }
  // The members in archive order; none unless the archive is open.
  const std::vector<TMember>& Members() const { return FMembers; }

  // Hands the data of `member` to `sink` piece by piece; returns "" when all of it was read
  // and checked (size and CRC), otherwise what was wrong. Never reads more than the
  // declared size plus one byte, so a member that lies about its size costs nothing.
  std::string Read(const TMember& member,
                   const std::function<void(const char* data, size_t size)>& sink) const;

 private:
  void ReadMembers();

  TState FState = TState::Unopenable;
  std::string FProblem;
  zip_t* FZip = nullptr;
  std::vector<TMember> FMembers;
};

}  // namespace karven::pkunzip
