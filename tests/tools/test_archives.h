// Archives built for the pkunzip tests, byte patches that damage them in chosen ways, and
// small helpers around running the tool and looking at what it wrote.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "support/run_process.h"

namespace karven::test {

// One entry of an archive a test builds. A name ending in '/' makes a folder entry.
struct TEntry {
  std::string Name;
  std::string Data;
  std::uint32_t UnixMode = 0;  // st_mode kept in the external attributes; 0: libzip's choice
  std::time_t Time = 0;        // modification time; 0: the time of writing
  bool Stored = false;         // stored as is instead of deflated
};

// Writes an archive of `entries`, in this order, to `path` with libzip. Names are stored
// as given, byte for byte.
void WriteArchive(const std::string& path, const std::vector<TEntry>& entries);

// One entry of a tar archive a test builds.
struct TTarEntry {
  enum TType { File, Folder, Symlink, Hardlink, Fifo };
  TTarEntry(std::string name, std::string data = "", TType type = File, std::string target = "",
            std::time_t time = 0)
      : Name(std::move(name)),
        Data(std::move(data)),
        Type(type),
        Target(std::move(target)),
        Time(time) {}
  std::string Name;
  std::string Data;  // a file's bytes
  TType Type = File;
  std::string Target;    // what a link points at
  std::time_t Time = 0;  // modification time; 0: none stored
};

// How a tar archive is compressed, by the extension that says so.
enum class TTarCompression { None, Gzip, Bzip2, Xz };

// Writes a tar archive (pax format) of `entries`, in this order, to `path` with libarchive;
// names are stored as given, byte for byte.
void WriteTarArchive(const std::string& path, const std::vector<TTarEntry>& entries,
                     TTarCompression compression = TTarCompression::Gzip);

// Sets the size field of entry `name` in the uncompressed tar archive at `path` to `size`
// (and its checksum to match), so that the header claims data the archive does not hold.
void PatchTarSize(const std::string& path, const std::string& name, std::uint64_t size);

// The data of the member `name` of `archive`, read with libzip.
std::string MemberBytes(const std::string& archive, const std::string& name);

// A field of the first member's local header and of its central directory entry, as byte
// offsets from the start of each.
struct THeaderField {
  size_t Local, Central;
  size_t Width;  // bytes
};
inline constexpr THeaderField DosTime{10, 12, 2};
inline constexpr THeaderField DosDate{12, 14, 2};
inline constexpr THeaderField Crc{14, 16, 4};
inline constexpr THeaderField UncompressedSize{22, 24, 4};

// Sets `field` of the first member of the archive at `path` to `value` in both headers, so
// that the two still agree and the archive tells one consistent lie.
void PatchFirstMember(const std::string& path, THeaderField field, std::uint32_t value);

inline constexpr THeaderField CompressionMethod{8, 10, 2};
inline constexpr std::uint16_t MethodStored = 0, MethodDeflated = 8, MethodBzip2 = 12,
                               MethodLzma = 14;

// One member added by the zip tool (Info-ZIP's zip), with its options ({"-0"} stores,
// {"-Z", "bzip2"}, {"-P", "secret"} encrypts); `Method` is the compression method the
// archive must then record for it.
struct TZipToolMember {
  std::string Name;  // a plain file name
  std::string Data;
  std::vector<std::string> Options;
  std::uint16_t Method = MethodDeflated;
};

// Writes the archive `path` by adding each member in turn with /usr/bin/zip, and checks
// with libzip that each got its method.
void WriteArchiveWithZipTool(const std::string& path, const std::vector<TZipToolMember>& members);

// How the first member of an archive is made unreadable for the tool.
enum class TSpoiled {
  Encrypted,  // nothing to patch: written with {"-P", ...}
  CrcError,   // its CRC no longer matches its data
  SizeLies,   // it declares 100 bytes more than its (stored) data hold
  Lzma,       // its method reads 14 (LZMA), which the tool's libzip cannot decompress
};
// Patches the first member of `path` (of `size` bytes, stored) as `how` says.
void SpoilFirstMember(const std::string& path, TSpoiled how, std::uint32_t size);

// A CIF of CifText(a) made at least `bytes` long by comment lines, so that it compresses.
std::string PaddedCif(double a, std::size_t bytes);

// While it lives, the files this process and the programs it starts write are limited to
// `bytes` (RLIMIT_FSIZE), with SIGXFSZ ignored: a write beyond the limit fails with EFBIG
// as one on a full disk fails with ENOSPC.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(std::uint64_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  std::uint64_t FOldCurrent, FOldMaximum;
  void (*FOldHandler)(int);
};

// Replaces every occurrence of `from` in the file at `path` by `to` (of the same length).
void ReplaceBytes(const std::string& path, const std::string& from, const std::string& to);

// Runs `program` (looked up in PATH) in `folder` with its output discarded; returns its
// exit status, or -1 when it could not start or did not exit normally.
int RunIn(const std::string& folder, const std::string& program,
          const std::vector<std::string>& args);

// pkunzip's listing form, and its extracting form with the list file `listFile`.
TProcessResult ListWithTool(const std::string& archive, const std::string& listFile);
TProcessResult ExtractWithTool(const std::string& archive, const std::string& listFile,
                               const std::string& folder);

// The list file the program writes for an extraction: CR LF after each name.
std::string ListFileText(const std::vector<std::string>& names,
                         const std::string& lineEnd = "\r\n");

// The lines of `text`, each ended by LF ("" gives none).
std::vector<std::string> Lines(const std::string& text);

// Everything below `folder` that is not a folder (files, symlinks), as relative paths,
// sorted; symlinks are not followed.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace karven::test
