// TZipShell: the wrapper round the external unzip tool, which lists an archive's
// members into a list file and extracts the members named in one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lock.h"
#include "platform/process.h"

namespace karven {

inline constexpr const char* UnzipToolName = "pkunzip";
inline constexpr const char* ListFileName = "list.txt";
// The start of the names under which the tool writes a member before it takes its name.
inline constexpr const char* PartialCopyPrefix = ".pkunzip-";
inline constexpr const char* MsgCannotSaveListFile = "Cannot save to lst file!";
// The log line of an archive the tool could not list, followed by its path.
inline constexpr const char* MsgCannotListArchive = "Cannot list the archive: ";
// The log line of an archive whose members could not be extracted at all (the temporary
// folder failed, a full disk), followed by its path: its record is left as it was.
inline constexpr const char* MsgCannotProcessArchive = "Cannot process ZIP: ";
// The log line of one member the tool could not extract (encrypted, damaged, too large,
// in a compression method it cannot read), followed by "member{archive}".
inline constexpr const char* MsgMemberNotExtracted = "Cannot extract the archive member: ";
// The bound on the members an update extracts, when it sets none: the update's default
// limit on plain files (50 MB).
inline constexpr std::int64_t DefaultMemberSizeLimit = 50 * 1048576;  // bytes

// What became of one archive's list-extract-read sequence.
enum class TArchiveRead {
  Read,           // listed, and its structure members extracted and read (possibly none)
  ListingFailed,  // the tool could not list it: its record is left as it was
  Cancelled,      // a wait or a tool run was cut short: its record is left as it was
  // Listed, but the tool could not write the temporary folder (or failed otherwise than
  // on single members): its record is left as it was, so the next update tries again.
  ExtractionFailed
};

class TZipShell {
 public:
  // Working folder = `folder` with a trailing '/'; list file = working folder + "list.txt".
  void SetWorkingFolder(const std::string& folder);

  // Fills the member list with the names of the archive's members ('/' separated).
  // Names that are absolute or hold a ".." segment are dropped. False, with an
  // empty member list and no archive remembered, when there is no such file or the
  // tool fails.
  bool ListArchive(const std::string& path);
  // Keeps the names whose extension, in any letter case, is one of those given.
  void KeepExtensions(const std::string& first, const std::string& second);
  void KeepExtension(const std::string& extension);
  // The same for any number of extensions.
  void KeepExtensions(std::initializer_list<std::string_view> extensions);
  // Extracts the listed members of the archive listed last into the working folder.
  // Old copies of those members are removed first, so a member the tool fails to
  // extract is missing rather than stale. False when no archive or no member is
  // listed, the list file cannot be written, or the tool fails.
  bool ExtractListed();
  // The member list becomes `name` alone, then ExtractListed.
  bool ExtractMember(const std::string& name);
  // Lists the archive at `path`, keeps its INS and CIF members (and its RES members
  // `withRes`) and extracts them (ExtractListed), so that the member list names what is
  // to be read. Read once listed and extracted, even when single members could not be
  // extracted: those are moved from the member list to NotExtracted. ExtractionFailed
  // when the extraction failed for another reason than the members themselves (the
  // folder could not be written, the tool was killed). Run it under a TTempFolderHold
  // that lasts until the copies are read.
  TArchiveRead ListAndExtractStructures(const std::string& path, bool withRes = false);

  // True when the last tool run was cut short by the cancel flag.
  bool Cancelled() const { return FCancelled; }

  // Holds the temporary folder for one list-extract-read sequence, so that another
  // KARVEN process on the same folder never replaces the copies meanwhile. Nested
  // holds are counted. The first hold removes the partial copies (".pkunzip-*") that a
  // killed tool run left in the folder, those a minute old that no run holds locked.
  // False when a wait for the folder was cancelled.
  bool HoldFolder();
  void ReleaseFolder();

  std::string Tool = UnzipToolName;
  std::string ToolFolder;            // looked in before PATH: the program folder
  std::string Archive;               // full path of the archive last listed
  std::string WorkingFolder;         // the temporary folder, ending in '/'
  std::string ListFile;              // WorkingFolder + "list.txt"
  std::vector<std::string> Members;  // member names of the archive last listed, '/' separated
  // The members that ListAndExtractStructures could not extract, in list order.
  std::vector<std::string> NotExtracted;
  // Members of this many bytes or more are not extracted; 0 leaves the bound to the tool
  // (1 GiB). An update sets it to its limit on plain files.
  std::int64_t MemberSizeLimit = 0;
  // While set, a running tool is stopped once the flag turns true (the update's Cancel).
  const bool* CancelFlag = nullptr;
  // The copy that must outlive its reading: the member the viewer shows, which XP and
  // Save As still need. Empty when none.
  std::string KeptCopy;

 private:
  // Runs the tool with `args`; true on exit status 0. The status is kept in FLastRun.
  bool RunTool(const std::vector<std::string>& args);
  // Removes a list file left by an earlier run; false when it cannot be removed.
  bool RemoveListFile();

  bool FCancelled = false;
  TProgramRun FLastRun;
  TFileLock FFolderLock;
  int FHolds = 0;
};

// Holds the shell's temporary folder for the lifetime of the object.
class TTempFolderHold {
 public:
  explicit TTempFolderHold(TZipShell& shell) : FShell(shell), FHeld(shell.HoldFolder()) {}
  ~TTempFolderHold() {
    if (FHeld) FShell.ReleaseFolder();
  }
  TTempFolderHold(const TTempFolderHold&) = delete;
  TTempFolderHold& operator=(const TTempFolderHold&) = delete;
  bool Held() const { return FHeld; }

 private:
  TZipShell& FShell;
  bool FHeld;
};

// The copies of the members listed when the object is made, removed when it goes
// (however the reading in between ends), with the folders they leave empty, so that
// the temporary folder does not keep a copy of every member ever read. The shell's
// KeptCopy stays. Make it under the TTempFolderHold of the extraction, after it.
class TExtractedCopies {
 public:
  explicit TExtractedCopies(TZipShell& shell) : FShell(shell), FNames(shell.Members) {}
  ~TExtractedCopies();
  TExtractedCopies(const TExtractedCopies&) = delete;
  TExtractedCopies& operator=(const TExtractedCopies&) = delete;

 private:
  TZipShell& FShell;
  std::vector<std::string> FNames;
};

// Points the shell's cancel flag at `flag` for the lifetime of the object, so that a
// Cancel also stops a running tool; the flag the shell had comes back however the
// operation ends. A null shell is left alone.
class TShellCancelScope {
 public:
  TShellCancelScope(TZipShell* shell, const bool* flag)
      : FShell(shell), FPrevious(shell != nullptr ? shell->CancelFlag : nullptr) {
    if (FShell != nullptr) FShell->CancelFlag = flag;
  }
  ~TShellCancelScope() {
    if (FShell != nullptr) FShell->CancelFlag = FPrevious;
  }
  TShellCancelScope(const TShellCancelScope&) = delete;
  TShellCancelScope& operator=(const TShellCancelScope&) = delete;

 private:
  TZipShell* FShell;
  const bool* FPrevious;
};

// Sets the shell's MemberSizeLimit to `limit` for the lifetime of the object; the limit
// the shell had comes back however the operation ends. A null shell is left alone.
class TShellSizeLimitScope {
 public:
  TShellSizeLimitScope(TZipShell* shell, std::int64_t limit)
      : FShell(shell), FPrevious(shell != nullptr ? shell->MemberSizeLimit : 0) {
    if (FShell != nullptr) FShell->MemberSizeLimit = limit;
  }
  ~TShellSizeLimitScope() {
    if (FShell != nullptr) FShell->MemberSizeLimit = FPrevious;
  }
  TShellSizeLimitScope(const TShellSizeLimitScope&) = delete;
  TShellSizeLimitScope& operator=(const TShellSizeLimitScope&) = delete;

 private:
  TZipShell* FShell;
  std::int64_t FPrevious;
};

// The text from the last '.' after the last '/', dot included; "" without one.
std::string MemberExtension(const std::string& name);
// True for names that would leave the folder they are extracted into: absolute
// ones and those with a ".." segment.
bool UnsafeMemberName(const std::string& name);

}  // namespace karven
