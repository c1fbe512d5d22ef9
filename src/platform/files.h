// Files as whole units: reading bytes and lines, saving atomically, existence and path keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace karven {

// Whether a symlink at a file's own name is followed or refused.
enum class TSymlinks { Follow, Refuse };

// The whole file; EFileOpenError when it cannot be opened or read (or, refusing
// symlinks, when a symlink stands at its name). A regular file with a size is read
// as far as it reached when opened, so that one growing meanwhile is not followed;
// a FIFO without a writer reads as empty instead of waiting for one.
std::string LoadFileBytes(const std::string& path, TSymlinks symlinks = TSymlinks::Follow);

// Creates `path` with mode 0600 holding `bytes`. Nothing may stand at the name yet, a
// symlink included, so a link planted there never redirects the write.
// EFileCreateError on failure.
void CreateNewFile(const std::string& path, std::string_view bytes);

// The file's text split into lines at CR, LF or CR LF; a final line end adds no
// empty line. EFileOpenError when it cannot be read.
std::vector<std::string> LoadLines(const std::string& path);
std::vector<std::string> SplitLines(std::string_view text);

// The lines of a text handed out one at a time, split as SplitLines splits them, so
// that a reader that stops early never copies the rest of a long file.
class TLineCursor {
 public:
  explicit TLineCursor(std::string_view text) : FRest(text) {}
  // The next line into `line`; false after the last.
  bool Next(std::string_view& line);

 private:
  std::string_view FRest;
};

// The lines of a file, split as SplitLines splits them, read from the disk only as far
// as they are asked for: a reader that stops at the top of a 40 MB file reads a few
// kilobytes. A line is valid until the next call; a line longer than the chunk size
// grows the buffer to hold it. EFileOpenError when the file cannot be opened or read.
class TFileLineReader {
 public:
  static constexpr std::size_t DefaultChunkSize = 64 * 1024;

  explicit TFileLineReader(const std::string& path, std::size_t chunkSize = DefaultChunkSize);
  ~TFileLineReader();
  TFileLineReader(const TFileLineReader&) = delete;
  TFileLineReader& operator=(const TFileLineReader&) = delete;

  // The next line into `line`; false after the last.
  bool Next(std::string_view& line);

 private:
  // Reads more bytes after those not handed out yet; false at the end of the file.
  bool Fill();

  std::string FPath;
  int FFd = -1;
  // Not a std::string: a string would clear every byte of each new buffer first.
  std::unique_ptr<char[]> FBuffer;
  std::size_t FSize;       // bytes FBuffer holds
  std::size_t FStart = 0;  // first byte not handed out yet
  std::size_t FEnd = 0;    // end of the bytes read
  bool FAtEnd = false;
  // Bytes still to be read: the size a regular file had when opened; no bound for
  // one that reports no size (a pipe, a file of /proc).
  std::uint64_t FLeft = UINT64_MAX;
};

// Replaces `path` by `bytes` so that the old file survives any failure: the bytes go
// to a uniquely named sibling, are flushed, and the sibling is renamed over the target.
// The new file keeps the old one's permissions; a symlink is saved at its target.
// EFileCreateError on failure, with the old file untouched.
void SaveFileAtomic(const std::string& path, std::string_view bytes);
// When the file at `path` (at its target, for a symlink) already holds `bytes` but for
// their first `head` bytes, writes those in place, flushes them and returns true: a
// save that changes only a header is then one small write, not a copy of the whole
// file. False, with the file untouched, when anything else differs, when the file is
// not a regular file of one link (another name would see the change), or on any
// failure: then the caller saves the whole file.
bool PatchFileHead(const std::string& path, std::string_view bytes, std::size_t head);
// The same, the file then made `size` bytes long with zero bytes after `bytes` (when
// `size` is larger); the zeros are a hole in the file, not data written.
void SaveFileAtomic(const std::string& path, std::string_view bytes, std::int64_t size);

// A save of a file handed over piece by piece, so that a large file is never held whole
// in memory. The pieces are first compared with the file at `path` (at its target, for
// a symlink): while they match it but for its first `head` bytes nothing is written,
// and Finish then writes the head in place, as PatchFileHead does, when the old file
// ends where the pieces end. From the first difference on, the pieces go to a sibling,
// which starts with the bytes matched so far (copied from the old file), and Finish
// flushes it and renames it over the file, as SaveFileAtomic does. A save that is not
// finished, or that fails, leaves the old file as it was and no sibling behind.
class TStreamedSave {
 public:
  TStreamedSave(const std::string& path, std::size_t head);
  ~TStreamedSave();
  TStreamedSave(const TStreamedSave&) = delete;
  TStreamedSave& operator=(const TStreamedSave&) = delete;

  void Write(std::string_view bytes);  // EFileCreateError
  // EFileCreateError; true when only the head was written in place. A `size` beyond the
  // bytes handed over makes the file that long, the rest zeros, left to the disk as a
  // hole (as SaveFileAtomic does).
  bool Finish(std::int64_t size = 0);

 private:
  // True when `bytes`, at the current end, are those of the old file (the head aside).
  bool MatchesOldFile(std::string_view bytes);
  // Starts the sibling with what was handed over so far.
  void StartSibling();
  void WriteToSibling(std::string_view bytes);
  [[noreturn]] void Fail(int code);

  std::string FPath;    // as given, for the messages
  std::string FTarget;  // the file really replaced
  std::size_t FHead;
  std::string FHeadBytes;        // the new head as far as it was handed over
  std::int64_t FHandedOver = 0;  // bytes
  int FOld = -1;                 // the old file while it is compared with
  std::int64_t FOldSize = 0;     // bytes
  int FSibling = -1;
  std::string FSiblingPath;
  std::string FWindow;  // the old file's bytes being compared
};

// A sibling "." + name + ".XXXXXX" that a save left behind when it was killed is
// removed by the next save of the same file once it is StaleSaveAge old and no save
// holds it: every save keeps an exclusive flock on its sibling while it writes.
inline constexpr int StaleSaveAgeSeconds = 60;

// Removes the regular files in `folder` whose names `isLeftover` accepts that a killed
// writer left: those at least StaleSaveAgeSeconds old that no one holds locked. Every
// writer of such a file keeps an exclusive flock on it while it writes. Symlinks are
// never followed.
void RemoveStaleLeftovers(const std::string& folder,
                          const std::function<bool(std::string_view)>& isLeftover);

// Keeps the file at `path` (a symlink's target) beside itself under the name
// "NAME.damaged-YYYYMMDD-HHMMSS" (local time now), adding "-2", "-3", ... when that
// name is taken, so that no kept file is ever replaced. The file itself stays where
// it is (a hard link where the file system allows, else a copy). Returns the path of
// the kept file; EFileCreateError when it cannot be kept.
std::string KeepDamagedFile(const std::string& path);
// The same, then the log says which file was kept as which; false (also logged)
// when it could not be kept, so that the caller does not save over it.
bool KeepDamagedFileLogged(const std::string& path);
inline constexpr const char* MsgDamagedKept = "The damaged file ";
inline constexpr const char* MsgDamagedKeptAs = " is kept as ";
inline constexpr const char* MsgDamagedNotKept =
    "This damaged file could not be kept aside, so it is not saved over: ";

bool FileExists(const std::string& path);       // a regular file (symlinks followed)
bool DirectoryExists(const std::string& path);  // a directory (symlinks followed)

// The key under which the indexes know a file: the absolute path with symlinks
// resolved as far as they exist. Case is kept: Linux names are case-sensitive.
std::string PathKey(const std::string& path);

// "/a/b/c.cif" -> "c.cif"; "/a/b/" -> "".
std::string ExtractFileName(const std::string& path);
// "/a/b/c.cif" -> "/a/b/"; "c.cif" -> "".
std::string ExtractFilePath(const std::string& path);
// The kinds of structure file and archive the program reads, told apart by the
// extension of the file's name in any letter case ("X.CIF" is a CIF, as a Windows
// pattern would take it). Every choice of a reader by extension goes through this.
// Tar stands for a tar archive, compressed or not: ".tar", ".tar.gz", ".tgz", ".tar.bz2",
// ".tar.xz".
enum class TFileKind { Other, Ins, Res, Cif, Mol, Pbd, Zip, Tar };
// The kind of the name after the last '/' of `path`; a dot in a folder name is no
// extension.
TFileKind FileKindOf(std::string_view path);

// `folder` with one trailing '/' (unless empty).
std::string IncludeTrailingSlash(const std::string& folder);
// `folder` without trailing '/' ("/" itself stays "/").
std::string ExcludeTrailingSlash(const std::string& folder);

}  // namespace karven
