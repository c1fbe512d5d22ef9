// TZipShell: listing and extracting archive members through the unzip tool.
#include "indexing/zips.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/process.h"
#include "platform/text.h"

namespace karven {

namespace {

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Writes the member list as the tool reads it, one name a line with CR LF ends. The
// file is created afresh and never through a symlink planted at its name.
bool WriteListFile(const std::string& path, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  try {
    CreateNewFile(path, text);
    return true;
  } catch (const EFileCreateError&) {
    return false;
  }
}

// The lines of the list file the tool wrote, read without following a symlink.
bool ReadListFile(const std::string& path, std::vector<std::string>& lines) {
  try {
    lines = SplitLines(LoadFileBytes(path, TSymlinks::Refuse));
    return true;
  } catch (const EFileOpenError&) {
    return false;
  }
}

}  // namespace

std::string MemberExtension(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

bool UnsafeMemberName(const std::string& name) {
  if (name.empty() || name.front() == '/') return true;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

void TZipShell::SetWorkingFolder(const std::string& folder) {
  WorkingFolder = IncludeTrailingSlash(folder);
  ListFile = WorkingFolder + ListFileName;
}

bool TZipShell::RemoveListFile() {
  if (!PathExists(ListFile)) return true;
  // A read-only copy is removed all the same: the folder's permissions decide.
  return ::unlink(ListFile.c_str()) == 0 || errno == ENOENT;
}

bool TZipShell::RunTool(const std::vector<std::string>& args) {
  FCancelled = false;
  std::vector<std::string> folders;
  if (!ToolFolder.empty()) folders.push_back(ToolFolder);
  for (std::string& folder : SearchPathFolders()) folders.push_back(std::move(folder));
  const std::string program = FindExecutable(Tool, folders);
  FLastRun = TProgramRun();
  if (program.empty()) return false;
  FLastRun = RunProgramAndWait(program, args, CancelFlag);
  FCancelled = FLastRun.State == TProgramRun::Cancelled;
  return FLastRun.Succeeded();
}

bool TZipShell::ListArchive(const std::string& path) {
  // Nothing of an archive listed before may survive a failed listing.
  Archive.clear();
  Members.clear();
  FCancelled = false;
  if (!FileExists(path)) return false;
  if (!RemoveListFile()) return false;
  if (!RunTool({path, "-@" + ListFile})) return false;
  std::vector<std::string> lines;
  if (!ReadListFile(ListFile, lines)) return false;
  for (std::string& name : lines) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!UnsafeMemberName(name)) Members.push_back(std::move(name));
  }
  Archive = path;
  return true;
}

void TZipShell::KeepExtensions(const std::string& first, const std::string& second) {
  std::erase_if(Members, [&](const std::string& name) {
    const std::string extension = MemberExtension(name);
    return extension.empty() ||
           (!SameTextAscii(extension, first) && !SameTextAscii(extension, second));
  });
}

void TZipShell::KeepExtension(const std::string& extension) {
  KeepExtensions(extension, extension);
}

void TZipShell::KeepExtensions(std::initializer_list<std::string_view> extensions) {
  std::erase_if(Members, [&](const std::string& name) {
    const std::string extension = MemberExtension(name);
    return extension.empty() ||
           std::none_of(extensions.begin(), extensions.end(),
                        [&](std::string_view kept) { return SameTextAscii(extension, kept); });
  });
}

bool TZipShell::ExtractListed() {
  FCancelled = false;
  if (Members.empty() || Archive.empty()) return false;
  if (!RemoveListFile()) return false;
  if (!WriteListFile(ListFile, Members)) {
    ShowError(MsgCannotSaveListFile);
    return false;
  }
  // A copy left by another archive must never pass for this one's member.
  for (const std::string& name : Members) ::unlink((WorkingFolder + name).c_str());
  if (MemberSizeLimit > 0)
    return RunTool({"-e", "-d", "-o", "--limit=" + std::to_string(MemberSizeLimit), Archive,
                    "@" + ListFile, WorkingFolder});
  return RunTool({"-e", "-d", "-o", Archive, "@" + ListFile, WorkingFolder});
}

bool TZipShell::ExtractMember(const std::string& name) {
  Members.clear();
  if (UnsafeMemberName(name)) return false;
  Members.push_back(name);
  return ExtractListed();
}

TArchiveRead TZipShell::ListAndExtractStructures(const std::string& path, bool withRes) {
  if (!ListArchive(path))
    return Cancelled() ? TArchiveRead::Cancelled : TArchiveRead::ListingFailed;
  if (withRes)
    KeepExtensions({".ins", ".res", ".cif"});
  else
    KeepExtensions(".ins", ".cif");
  NotExtracted.clear();
  if (Members.empty()) return TArchiveRead::Read;
  // ExtractListed removes old copies first, so a copy that another archive left under
  // the same member name is never read as this one's.
  FLastRun = TProgramRun();
  const bool extracted = ExtractListed();
  if (Cancelled()) return TArchiveRead::Cancelled;
  // The tool's status 1 says that single members were refused or bad and the others
  // written. Any other failure (the temporary folder cannot be written, a full disk, the
  // tool killed, the archive gone) says nothing of the members: none of them counts.
  constexpr int MembersFailedStatus = 1;
  if (!extracted &&
      !(FLastRun.State == TProgramRun::Exited && FLastRun.ExitCode == MembersFailedStatus))
    return TArchiveRead::ExtractionFailed;
  std::erase_if(Members, [&](const std::string& name) {
    if (FileExists(WorkingFolder + name)) return false;
    NotExtracted.push_back(name);
    return true;
  });
  return TArchiveRead::Read;
}

TExtractedCopies::~TExtractedCopies() {
  const std::string& folder = FShell.WorkingFolder;
  for (const std::string& name : FNames) {
    if (UnsafeMemberName(name)) continue;  // never listed, never extracted
    const std::string copy = folder + name;
    if (copy == FShell.KeptCopy) continue;
    ::unlink(copy.c_str());
    // The member's folders inside the temporary folder go while they are empty; rmdir
    // fails on one that still holds something, which ends the climb.
    for (std::size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
      if (::rmdir((folder + name.substr(0, slash)).c_str()) != 0) break;
    }
  }
}

namespace {

constexpr int MaxLeftoverDepth = 64;  // folders below the temporary folder looked into

// Removes the stale partial copies of killed tool runs in `folder` and the folders below
// it (symlinks are not followed), and the folders this leaves empty.
void RemovePartialCopies(const std::string& folder, int depth) {
  RemoveStaleLeftovers(folder,
                       [](std::string_view name) { return name.starts_with(PartialCopyPrefix); });
  if (depth >= MaxLeftoverDepth) return;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> folders;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat info {};
    const std::string path = folder + "/" + std::string(name);
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) folders.push_back(path);
  }
  ::closedir(dir);
  for (const std::string& path : folders) {
    RemovePartialCopies(path, depth + 1);
    ::rmdir(path.c_str());  // fails, as it should, on a folder that holds anything
  }
}

}  // namespace

bool TZipShell::HoldFolder() {
  if (FHolds > 0) {
    ++FHolds;
    return true;
  }
  if (!AcquireLockWaiting(FFolderLock, WorkingFolder, MsgWaitingForTempFolder)) return false;
  ++FHolds;
  // No other KARVEN process runs the tool here now: what a killed run left can go.
  if (WorkingFolder.size() > 1)
    RemovePartialCopies(WorkingFolder.substr(0, WorkingFolder.size() - 1), 0);
  return true;
}

void TZipShell::ReleaseFolder() {
  if (FHolds > 0 && --FHolds == 0) FFolderLock.Release();
}

}  // namespace karven
