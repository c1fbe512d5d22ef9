// Archives opened for reading, and ZIP archives through libzip.
#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "member_names.h"
#include "tar_archive.h"

namespace karven::pkunzip {

namespace {

// Pieces in which member data are read and handed on.
constexpr size_t ReadChunk = 64 * 1024;  // bytes

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// libzip errors that say the file could not be read at all, rather than that its
// contents are no (consistent) archive.
bool IsSystemError(int code) {
  return code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_MEMORY;
}

// DOS times start in 1980; libzip turns the all-zero time of an entry without one into a
// date before that.
std::optional<std::time_t> MemberTime(const zip_stat_t& stat) {
  if ((stat.valid & ZIP_STAT_MTIME) == 0) return std::nullopt;
  std::tm dosEpoch{};
  dosEpoch.tm_year = 80;
  dosEpoch.tm_mday = 1;
  dosEpoch.tm_isdst = -1;
  if (stat.mtime == static_cast<std::time_t>(-1) || stat.mtime < std::mktime(&dosEpoch))
    return std::nullopt;
  return stat.mtime;
}

bool IsSymlinkEntry(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) return false;
  // Unix hosts keep st_mode in the upper 16 bits.
  return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

struct TZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

bool IsTarName(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* ending : {".tar", ".tgz", ".tar.gz", ".tar.bz2", ".tar.xz"}) {
    const std::string text(ending);
    if (lower.size() > text.size() &&
        lower.compare(lower.size() - text.size(), text.size(), text) == 0)
      return true;
  }
  return false;
}

std::unique_ptr<TArchive> OpenArchive(const std::string& path) {
  if (IsTarName(path)) return std::make_unique<TTarArchive>(path);
  return std::make_unique<TZipArchive>(path);
}

int OpenRegularFile(const std::string& path, std::string& problem) {
  // Non-blocking, so that a fifo given as the archive cannot hang the open; a regular file
  // reads the same either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    problem = S_ISDIR(status.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return -1;
  }
  return fd;
}

TZipArchive::TZipArchive(const std::string& path) {
  const int fd = OpenRegularFile(path, FProblem);
  if (fd < 0) return;
  Open(fd);
}

void TZipArchive::Open(int fd) {
  // Without ZIP_CHECKCONS: that check also refuses sound archives (zip64 archives of
  // Info-ZIP's zip with folder entries, whose local headers ask for a newer version than
  // the central directory). An archive whose offsets are off, such as a copy that lost a
  // byte, is refused all the same, since its central directory no longer ends where the
  // end record says; damage within member data fails that member's CRC check.
  int error = 0;
  // Taken first: libzip reads through a duplicate of `fd` and closes `fd` itself.
  FFile = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  FZip = zip_fdopen(fd, 0, &error);
  if (FZip == nullptr) {
    ::close(fd);  // zip_fdopen leaves the descriptor alone when it fails
    FState = IsSystemError(error) ? TState::Unopenable : TState::NotAnArchive;
    FProblem = ZipErrorText(error);
    return;
  }
  FState = TState::Open;
  ReadMembers();
}

TZipArchive::~TZipArchive() {
  if (FZip != nullptr) zip_discard(FZip);
  if (FFile >= 0) ::close(FFile);
}

std::unique_ptr<TArchive> TZipArchive::Twin() const {
  if (FState != TState::Open || FFile < 0) return nullptr;
  // A descriptor of its own, with its own offset, of the same file: libzip seeks and
  // reads, so two readers must not share one. A duplicate would share it.
  const std::string self = "/proc/self/fd/" + std::to_string(FFile);
  const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::unique_ptr<TZipArchive> twin(new TZipArchive());
  twin->Open(fd);
  if (twin->FState != TState::Open || twin->FMembers.size() != FMembers.size()) return nullptr;
  return twin;
}

void TZipArchive::ReadMembers() {
  const zip_int64_t count = zip_get_num_entries(FZip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(FZip, index, ZIP_FL_ENC_GUESS);
    const char* raw = zip_get_name(FZip, index, ZIP_FL_ENC_RAW);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (name == nullptr || raw == nullptr || zip_stat_index(FZip, index, 0, &stat) != 0) {
      FMembers.push_back({index, "#" + std::to_string(index), 0, std::nullopt,
                          "entry unreadable: " + std::string(zip_strerror(FZip))});
      continue;
    }
    if (IsFolderEntry(name)) continue;
    TMember member{index, name, stat.size, MemberTime(stat), ""};
    // The raw bytes count too: a name that is not UTF-8 is read as CP437, which turns
    // control bytes into printable characters. A NUL inside a stored name never gets here:
    // libzip reads it as a space, so no name is cut short at it.
    member.Refusal = NameRefusal(raw);
    if (member.Refusal.empty()) member.Refusal = NameRefusal(name);
    if (member.Refusal.empty() && IsSymlinkEntry(FZip, index)) member.Refusal = "symbolic link";
    if (member.Refusal.empty() && (stat.valid & ZIP_STAT_SIZE) == 0)
      member.Refusal = "no declared size";
    if (member.Refusal.empty() && stat.size > MemberSizeLimit) member.Refusal = "larger than 1 GiB";
    FMembers.push_back(std::move(member));
  }
}

std::string TZipArchive::Read(const TMember& member, const TDataSink& sink) {
  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(FZip, member.Index, 0));
  if (!file) return zip_strerror(FZip);
  // One byte beyond the declared size is enough to tell that the data are longer.
  const std::uint64_t limit = member.Size + 1;
  std::uint64_t total = 0;
  std::vector<char> buffer(ReadChunk);
  for (;;) {
    const auto wanted =
        static_cast<zip_uint64_t>(std::min<std::uint64_t>(ReadChunk, limit - total));
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), wanted);
    if (got < 0) return zip_file_strerror(file.get());
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    if (total > member.Size) return "more data than the declared size";
    sink(buffer.data(), static_cast<size_t>(got));
  }
  if (total < member.Size) return "less data than the declared size";
  const int closed = zip_fclose(file.release());
  if (closed != 0) return ZipErrorText(closed);
  return "";
}

}  // namespace karven::pkunzip
