// Whole-file reading and the atomic save that never leaves a truncated file behind.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "platform/errors.h"
#include "platform/frontend.h"
#include "platform/text.h"

namespace karven {

namespace fs = std::filesystem;

namespace {

// Opens `path` for reading without waiting for the writer of a FIFO, then makes reads
// wait again, as reading a pipe to its end needs. -1 with errno on failure.
int OpenToRead(const std::string& path, int extraFlags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string LoadFileBytes(const std::string& path, TSymlinks symlinks) {
  const int noFollow = symlinks == TSymlinks::Refuse ? O_NOFOLLOW : 0;
  int fd = OpenToRead(path, noFollow);
  if (fd < 0) throw EFileOpenError(path, SystemErrorText(errno));
  // A regular file is read as far as it reached when it was opened: one that grows
  // meanwhile is never followed past the size that the caller (an update's size
  // limit) saw. One that reports no size (a pipe, or a file of /proc) is read on
  // until its end.
  struct stat info {};
  const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  const std::size_t expected = sized ? static_cast<std::size_t>(info.st_size) : 0;
  std::string bytes(sized ? expected : expected + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (sized) break;
      bytes.resize(bytes.size() * 2 + (1 << 16));
    }
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      throw EFileOpenError(path, SystemErrorText(code));
    }
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(filled);
  return bytes;
}

namespace {

// The position of the first CR or LF in `text` at or after `from`, or npos. Eight
// bytes are looked at in one step: a word holds a CR or LF exactly when one of its
// bytes XOR the character is zero, which the classic has-zero-byte test tells.
std::size_t FindLineEnd(std::string_view text, std::size_t from = 0) {
  constexpr std::uint64_t Ones = 0x0101010101010101ULL, Highs = 0x8080808080808080ULL;
  auto hasZeroByte = [](std::uint64_t word) { return ((word - Ones) & ~word & Highs) != 0; };
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin + std::min(from, text.size());
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (hasZeroByte(word ^ (Ones * '\n')) || hasZeroByte(word ^ (Ones * '\r'))) break;
    p += 8;
  }
  for (; p < end; ++p)
    if (*p == '\n' || *p == '\r') return static_cast<std::size_t>(p - begin);
  return std::string_view::npos;
}

}  // namespace

bool TLineCursor::Next(std::string_view& line) {
  if (FRest.empty()) return false;  // a final line end adds no empty line
  const std::size_t end = FindLineEnd(FRest);
  if (end == std::string_view::npos) {
    line = FRest;
    FRest = {};
    return true;
  }
  line = FRest.substr(0, end);
  const bool crlf = FRest[end] == '\r' && end + 1 < FRest.size() && FRest[end + 1] == '\n';
  FRest.remove_prefix(end + (crlf ? 2 : 1));
  return true;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  TLineCursor cursor(text);
  for (std::string_view line; cursor.Next(line);) lines.emplace_back(line);
  return lines;
}

TFileLineReader::TFileLineReader(const std::string& path, std::size_t chunkSize)
    : FPath(path), FSize(chunkSize > 0 ? chunkSize : 1) {
  FFd = OpenToRead(path, 0);
  if (FFd < 0) throw EFileOpenError(path, SystemErrorText(errno));
  // As LoadFileBytes: a regular file is read as far as it reached when opened.
  struct stat info {};
  if (::fstat(FFd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    FLeft = static_cast<std::uint64_t>(info.st_size);
  FBuffer.reset(new char[FSize]);
}

TFileLineReader::~TFileLineReader() {
  if (FFd >= 0) ::close(FFd);
}

bool TFileLineReader::Fill() {
  if (FAtEnd) return false;
  // Keep what is not handed out yet at the front, then make room behind it.
  if (FStart > 0) {
    std::memmove(FBuffer.get(), FBuffer.get() + FStart, FEnd - FStart);
    FEnd -= FStart;
    FStart = 0;
  }
  if (FEnd == FSize) {
    std::unique_ptr<char[]> larger(new char[FSize * 2]);
    std::memcpy(larger.get(), FBuffer.get(), FEnd);
    FBuffer = std::move(larger);
    FSize *= 2;
  }
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(FSize - FEnd, FLeft));
    ssize_t n = room == 0 ? 0 : ::read(FFd, FBuffer.get() + FEnd, room);
    if (n > 0) {
      FEnd += static_cast<std::size_t>(n);
      FLeft -= static_cast<std::uint64_t>(n);
      return true;
    }
    if (n == 0) {
      FAtEnd = true;
      return false;
    }
    if (errno != EINTR) throw EFileOpenError(FPath, SystemErrorText(errno));
  }
}

bool TFileLineReader::Next(std::string_view& line) {
  std::size_t scanned = 0;  // bytes at the front of the pending ones that hold no line end
  for (;;) {
    const std::string_view pending(FBuffer.get() + FStart, FEnd - FStart);
    const std::size_t found = FindLineEnd(pending, scanned);
    // A CR that ends the bytes read so far may be the first half of a CR LF.
    const bool maybeCrLf = found != std::string_view::npos && pending[found] == '\r' &&
                           found + 1 == pending.size() && !FAtEnd;
    if (found != std::string_view::npos && !maybeCrLf) {
      const bool crlf =
          pending[found] == '\r' && found + 1 < pending.size() && pending[found + 1] == '\n';
      line = pending.substr(0, found);
      FStart += found + (crlf ? 2 : 1);
      return true;
    }
    if (FAtEnd) {
      // A last line without a line end; a final line end adds no empty line.
      if (pending.empty()) return false;
      line = pending;
      FStart = FEnd;
      return true;
    }
    scanned = maybeCrLf ? found : pending.size();
    Fill();  // keeps the pending bytes in order at the front
  }
}

std::vector<std::string> LoadLines(const std::string& path) {
  return SplitLines(LoadFileBytes(path));
}

namespace {

// The file a save really replaces: the end of a symlink chain, else the path itself.
std::string SaveTarget(const std::string& path) {
  std::error_code error;
  if (!fs::is_symlink(path, error)) return path;
  fs::path target = fs::weakly_canonical(path, error);
  return error ? path : target.string();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Permissions for a file that did not exist yet: what open(0666) would give under the umask.
mode_t DefaultFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void CreateNewFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw EFileCreateError(path, SystemErrorText(errno));
  if (!WriteAll(fd, bytes)) {
    const int code = errno;
    ::close(fd);
    throw EFileCreateError(path, SystemErrorText(code));
  }
  if (::close(fd) != 0) throw EFileCreateError(path, SystemErrorText(errno));
}

void SaveFileAtomic(const std::string& path, std::string_view bytes) {
  SaveFileAtomic(path, bytes, static_cast<std::int64_t>(bytes.size()));
}

void RemoveStaleLeftovers(const std::string& folder,
                          const std::function<bool(std::string_view)>& isLeftover) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName(entry->d_name);
    if (isLeftover(entryName)) stale.emplace_back(entryName);
  }
  ::closedir(dir);
  for (const std::string& entryName : stale) {
    const std::string leftover = (folder.empty() ? std::string() : folder + "/") + entryName;
    const int fd = ::open(leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    const bool old = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                     now - info.st_mtime >= StaleSaveAgeSeconds;
    // The lock is held until the file is gone, so no writer can take it up meanwhile.
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(leftover.c_str());
    ::close(fd);
  }
}

namespace {

// Removes the siblings "." + name + ".XXXXXX" in `folder` that killed saves of `name`
// left. A save locks its sibling right after making it, and a sibling younger than the
// age is never touched, so one that a running save has just made is safe too.
void RemoveStaleSaveSiblings(const std::string& folder, const std::string& name) {
  const std::string prefix = "." + name + ".";
  RemoveStaleLeftovers(folder, [&](std::string_view entryName) {
    return entryName.size() == prefix.size() + 6 && entryName.substr(0, prefix.size()) == prefix;
  });
}

}  // namespace

bool PatchFileHead(const std::string& path, std::string_view bytes, std::size_t head) {
  if (head == 0 || head > bytes.size()) return false;
  const std::string target = SaveTarget(path);
  const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 &&
              info.st_size == static_cast<off_t>(bytes.size());
  // Compared a window at a time, so that a large file is never in memory twice.
  constexpr std::size_t Window = 1 << 20;
  std::string window(same ? std::min(Window, bytes.size()) : 0, '\0');
  for (std::size_t offset = head; same && offset < bytes.size();) {
    const std::size_t wanted = std::min(Window, bytes.size() - offset);
    const ssize_t n = ::pread(fd, window.data(), wanted, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 &&
           std::memcmp(window.data(), bytes.data() + offset, static_cast<std::size_t>(n)) == 0;
    offset += n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  // A head of a few bytes within the first block is written whole or not at all.
  same = same && ::pwrite(fd, bytes.data(), head, 0) == static_cast<ssize_t>(head) &&
         ::fdatasync(fd) == 0;
  ::close(fd);
  // What killed saves left is cleared as a whole save would.
  if (same) {
    const fs::path targetPath(target);
    RemoveStaleSaveSiblings(targetPath.parent_path().string(), targetPath.filename().string());
  }
  return same;
}

namespace {

// Makes and locks the sibling of a save of `target` (the file `path` names), with the
// old file's permissions and owner, after clearing what killed saves left. Returns its
// descriptor; `sibling` receives its path. EFileCreateError, naming `path`, on failure.
int OpenSaveSibling(const std::string& path, const std::string& target, std::string& sibling) {
  const fs::path targetPath(target);
  const std::string folder = targetPath.parent_path().string();
  RemoveStaleSaveSiblings(folder, targetPath.filename().string());
  sibling = (folder.empty() ? std::string() : folder + "/") + "." + targetPath.filename().string() +
            ".XXXXXX";
  const int fd = ::mkstemp(sibling.data());
  if (fd < 0) throw EFileCreateError(path, SystemErrorText(errno));
  // Held while the sibling exists, so that another save does not take it for a leftover.
  ::flock(fd, LOCK_EX | LOCK_NB);
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  if (::fchmod(fd, replacing ? (old.st_mode & 07777) : DefaultFileMode()) != 0) {
    const int code = errno;
    ::close(fd);
    ::unlink(sibling.c_str());
    throw EFileCreateError(path, SystemErrorText(code));
  }
  if (replacing) {
    // Keeping the owner works only for root; a save must not fail for it.
    [[maybe_unused]] int kept = ::fchown(fd, old.st_uid, old.st_gid);
  }
  return fd;
}

// Flushes and closes the sibling and renames it over `target`; the error code on
// failure (the sibling then still there), else 0.
int CommitSibling(int fd, const std::string& sibling, const std::string& target) {
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return code;
  }
  if (::close(fd) != 0) return errno;
  if (::rename(sibling.c_str(), target.c_str()) != 0) return errno;
  // Makes the rename itself durable; the data are already safe, so failure is no error.
  const std::string folder = fs::path(target).parent_path().string();
  int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return 0;
}

}  // namespace

void SaveFileAtomic(const std::string& path, std::string_view bytes, std::int64_t size) {
  const std::string target = SaveTarget(path);
  std::string sibling;
  const int fd = OpenSaveSibling(path, target, sibling);
  // Removes the sibling, so a failed save leaves nothing but the old file.
  auto fail = [&](int code, bool open) {
    if (open) ::close(fd);
    ::unlink(sibling.c_str());
    throw EFileCreateError(path, SystemErrorText(code));
  };
  if (!WriteAll(fd, bytes)) fail(errno, true);
  if (size > static_cast<std::int64_t>(bytes.size()) && ::ftruncate(fd, size) != 0)
    fail(errno, true);
  if (const int code = CommitSibling(fd, sibling, target); code != 0) fail(code, false);
}

// --- TStreamedSave --------------------------------------------------------------

namespace {
// The old file is compared with this many bytes at a time at most.
constexpr std::size_t CompareWindow = 1 << 20;
}  // namespace

TStreamedSave::TStreamedSave(const std::string& path, std::size_t head)
    : FPath(path), FTarget(SaveTarget(path)), FHead(head) {
  // Only a regular file of one link may be patched in place: another name would see
  // the change. A head of nothing is no patch.
  if (head == 0) return;
  FOld = ::open(FTarget.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (FOld < 0) return;
  struct stat info {};
  if (::fstat(FOld, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(FOld);
    FOld = -1;
    return;
  }
  FOldSize = info.st_size;
}

TStreamedSave::~TStreamedSave() {
  if (FOld >= 0) ::close(FOld);
  if (FSibling >= 0) {
    ::close(FSibling);
    ::unlink(FSiblingPath.c_str());
  }
}

void TStreamedSave::Fail(int code) {
  if (FSibling >= 0) {
    ::close(FSibling);
    ::unlink(FSiblingPath.c_str());
    FSibling = -1;
  }
  throw EFileCreateError(FPath, SystemErrorText(code));
}

bool TStreamedSave::MatchesOldFile(std::string_view bytes) {
  if (FHandedOver + static_cast<std::int64_t>(bytes.size()) > FOldSize) return false;
  // The head is not compared: it is what may differ.
  const std::size_t inHead =
      FHandedOver < static_cast<std::int64_t>(FHead)
          ? std::min(bytes.size(), FHead - static_cast<std::size_t>(FHandedOver))
          : 0;
  std::int64_t offset = FHandedOver + static_cast<std::int64_t>(inHead);
  std::string_view rest = bytes.substr(inHead);
  while (!rest.empty()) {
    const std::size_t wanted = std::min(CompareWindow, rest.size());
    FWindow.resize(wanted);
    const ssize_t n = ::pread(FOld, FWindow.data(), wanted, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::memcmp(FWindow.data(), rest.data(), static_cast<std::size_t>(n)) != 0)
      return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  FHeadBytes.append(bytes.substr(0, inHead));
  return true;
}

void TStreamedSave::WriteToSibling(std::string_view bytes) {
  if (!WriteAll(FSibling, bytes)) Fail(errno);
}

void TStreamedSave::StartSibling() {
  FSibling = OpenSaveSibling(FPath, FTarget, FSiblingPath);
  // What was handed over so far: the new head, then bytes the old file holds alike.
  WriteToSibling(FHeadBytes);
  std::int64_t offset = static_cast<std::int64_t>(FHeadBytes.size());
  while (offset < FHandedOver) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(CompareWindow), FHandedOver - offset));
    FWindow.resize(wanted);
    const ssize_t n = ::pread(FOld, FWindow.data(), wanted, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);  // the old file shrank meanwhile
    WriteToSibling(std::string_view(FWindow.data(), static_cast<std::size_t>(n)));
    offset += n;
  }
  if (FOld >= 0) ::close(FOld);
  FOld = -1;
  FWindow = std::string();
}

void TStreamedSave::Write(std::string_view bytes) {
  if (FSibling < 0 && FOld >= 0 && MatchesOldFile(bytes)) {
    FHandedOver += static_cast<std::int64_t>(bytes.size());
    return;
  }
  if (FSibling < 0) StartSibling();
  WriteToSibling(bytes);
  FHandedOver += static_cast<std::int64_t>(bytes.size());
}

bool TStreamedSave::Finish(std::int64_t size) {
  const bool padded = size > FHandedOver;
  if (FSibling < 0 && FOld >= 0 && !padded && FHandedOver == FOldSize &&
      FHandedOver >= static_cast<std::int64_t>(FHead)) {
    // A head of a few bytes within the first block is written whole or not at all.
    const bool patched =
        ::pwrite(FOld, FHeadBytes.data(), FHead, 0) == static_cast<ssize_t>(FHead) &&
        ::fdatasync(FOld) == 0;
    if (patched) {
      ::close(FOld);
      FOld = -1;
      // What killed saves left is cleared as a whole save would.
      const fs::path targetPath(FTarget);
      RemoveStaleSaveSiblings(targetPath.parent_path().string(), targetPath.filename().string());
      return true;
    }
  }
  if (FSibling < 0) StartSibling();
  if (padded && ::ftruncate(FSibling, static_cast<off_t>(size)) != 0) Fail(errno);
  const int fd = FSibling;
  FSibling = -1;
  if (const int code = CommitSibling(fd, FSiblingPath, FTarget); code != 0) {
    ::unlink(FSiblingPath.c_str());
    throw EFileCreateError(FPath, SystemErrorText(code));
  }
  return false;
}

std::string KeepDamagedFile(const std::string& path) {
  const std::string target = SaveTarget(path);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = target + ".damaged-" + stamp;
  for (int n = 1;; ++n) {
    const std::string kept = n == 1 ? base : base + "-" + std::to_string(n);
    // link() and the O_EXCL of the copy both refuse a name that is taken.
    if (::link(target.c_str(), kept.c_str()) == 0) return kept;
    if (errno == EEXIST) continue;
    if (errno == ENOENT || errno == EACCES || errno == EROFS)
      throw EFileCreateError(kept, SystemErrorText(errno));
    try {
      CreateNewFile(kept, LoadFileBytes(target));
      return kept;
    } catch (const EFileCreateError&) {
      if (!FileExists(kept)) throw;
    }
  }
}

bool KeepDamagedFileLogged(const std::string& path) {
  try {
    const std::string kept = KeepDamagedFile(path);
    FrontEnd().AddToMemo(std::string(MsgDamagedKept) + path + MsgDamagedKeptAs + kept);
    return true;
  } catch (const EPlatformError& error) {
    FrontEnd().AddToMemo(std::string(MsgDamagedNotKept) + path + ": " + error.what());
    return false;
  }
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string PathKey(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  fs::path key = fs::weakly_canonical(absolute, error);
  return (error ? absolute.lexically_normal() : key).string();
}

std::string ExtractFileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TFileKind FileKindOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return TFileKind::Other;
  const std::string_view extension = name.substr(dot);
  static constexpr std::pair<const char*, TFileKind> Kinds[] = {
      {".ins", TFileKind::Ins}, {".res", TFileKind::Res}, {".cif", TFileKind::Cif},
      {".mol", TFileKind::Mol}, {".pbd", TFileKind::Pbd}, {".zip", TFileKind::Zip},
      {".tar", TFileKind::Tar}, {".tgz", TFileKind::Tar}};
  for (const auto& [text, kind] : Kinds)
    if (SameTextAscii(extension, text)) return kind;
  // A compressed tar archive has two extensions; ".gz" alone is no archive of members.
  static constexpr const char* CompressedTar[] = {".tar.gz", ".tar.bz2", ".tar.xz"};
  for (const char* text : CompressedTar) {
    const std::string_view ending(text);
    if (name.size() > ending.size() &&
        SameTextAscii(name.substr(name.size() - ending.size()), ending))
      return TFileKind::Tar;
  }
  return TFileKind::Other;
}

std::string ExtractFilePath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string IncludeTrailingSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::string ExcludeTrailingSlash(const std::string& folder) {
  std::string result = folder;
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace karven
