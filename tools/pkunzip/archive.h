// An archive opened for reading: its members, which of them may be extracted, and their
// data. ZIP archives are read through libzip, tar archives (see tar_archive.h) through
// libarchive.
#pragma once

#include <zip.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace karven::pkunzip {

// Members that would unpack to more than this are left out: a structure file is a few MB
// at most, so a larger member is a damaged or hostile archive, not data KARVEN wants.
constexpr std::uint64_t MemberSizeLimit = std::uint64_t{1} << 30;  // bytes (1 GiB)

// One entry of the archive that is not a folder entry.
struct TMember {
  zip_uint64_t Index = 0;           // libzip's index of the entry; a tar entry's place
  std::string Name;                 // as stored (UTF-8), '\' separators kept
  std::uint64_t Size = 0;           // declared uncompressed size, bytes
  std::optional<std::time_t> Time;  // modification time, when the archive holds one
  std::string Refusal;              // why it is never written or read; "" when it may be
};

// Hands member data on piece by piece.
using TDataSink = std::function<void(const char* data, size_t size)>;

class TArchive {
 public:
  enum class TState {
    Open,
    NotAnArchive,  // read, but not an archive of its kind that the library finds consistent
    Unopenable,    // missing, not permitted, not a regular file, or an input/output error
  };

  virtual ~TArchive() = default;
  TArchive(const TArchive&) = delete;
  TArchive& operator=(const TArchive&) = delete;

  // "ZIP" or "tar", for the notes.
  virtual const char* Kind() const = 0;
  TState State() const { return FState; }
  // Why the archive is not open, in the system's or the library's words.
  const std::string& Problem() const { return FProblem; }
  // The members in archive order; none unless the archive is open.
  const std::vector<TMember>& Members() const { return FMembers; }

  // Hands the data of `member` to `sink` piece by piece; returns "" when all of it was read
  // and checked (its size, and its CRC where the format keeps one), otherwise what was
  // wrong. Never reads more than the declared size plus one byte, so a member that lies
  // about its size costs nothing.
  virtual std::string Read(const TMember& member, const TDataSink& sink) = 0;
  // A second reader of the very file this one reads (not of whatever its path names by
  // now), for another thread; nullptr when there is none to be had, or when the kind
  // reads its members only in order (tar).
  virtual std::unique_ptr<TArchive> Twin() const { return nullptr; }

 protected:
  TArchive() = default;

  TState FState = TState::Unopenable;
  std::string FProblem;
  std::vector<TMember> FMembers;
};

// The archive at `path`, read as a tar archive when its name says so (".tar", ".tgz",
// ".tar.gz", ".tar.bz2", ".tar.xz", in any letter case), otherwise as a ZIP archive.
std::unique_ptr<TArchive> OpenArchive(const std::string& path);

// True for the names OpenArchive reads as tar archives.
bool IsTarName(const std::string& path);

// Opens `path` for reading without blocking on a fifo, and checks that it is a regular
// file. Returns the descriptor, or -1 with `problem` set.
int OpenRegularFile(const std::string& path, std::string& problem);

class TZipArchive : public TArchive {
 public:
  explicit TZipArchive(const std::string& path);
  ~TZipArchive() override;

  const char* Kind() const override { return "ZIP"; }
  std::string Read(const TMember& member, const TDataSink& sink) override;
  std::unique_ptr<TArchive> Twin() const override;

 private:
  TZipArchive() = default;
  // Opens the archive from `fd`, a regular file, which it takes over.
  void Open(int fd);
  void ReadMembers();

  zip_t* FZip = nullptr;
  int FFile = -1;  // another descriptor of the file, from which a twin opens it anew
};

}  // namespace karven::pkunzip
