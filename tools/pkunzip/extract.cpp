// Extracting the members named in the list file into the target folder.
#include <memory>
#include <unordered_map>
#include <vector>

#include "archive.h"
#include "commands.h"
#include "list_file.h"
#include "member_names.h"
#include "notes.h"
#include "target_folder.h"

namespace karven::pkunzip {

namespace {

// The members by the name they are asked for: '\' separators read as '/'. When two members
// share a name, the first one counts.
std::unordered_map<std::string, const TMember*> MembersByName(const TArchive& archive) {
  std::unordered_map<std::string, const TMember*> members;
  for (const TMember& member : archive.Members())
    members.emplace(SlashedName(member.Name), &member);
  return members;
}

}  // namespace

TExitStatus ExtractMembers(const std::string& archivePath, const std::string& listFile,
                           const std::string& folderPath, std::uint64_t sizeLimit) {
  std::vector<std::string> names;
  if (const std::string problem = ReadListFile(listFile, names); !problem.empty()) {
    Note(listFile + ": cannot read: " + problem);
    return ExitCannotWrite;
  }
  const std::unique_ptr<TArchive> opened = OpenArchive(archivePath);
  TArchive& archive = *opened;
  if (archive.State() == TArchive::TState::Unopenable) {
    Note(archivePath + ": cannot open: " + archive.Problem());
    return ExitNoArchive;
  }
  if (archive.State() == TArchive::TState::NotAnArchive)
    Note(archivePath + ": not a readable " + archive.Kind() + " archive (" + archive.Problem() +
         "), it has no members");
  std::unique_ptr<TTargetFolder> folder;
  try {
    folder = std::make_unique<TTargetFolder>(folderPath);
  } catch (const TFolderFailure& failure) {
    Note(std::string("cannot write the target folder: ") + failure.what());
    return ExitCannotWrite;
  }

  const auto members = MembersByName(archive);
  bool memberFailed = false;
  bool cannotWrite = false;
  for (const std::string& name : names) {
    const std::string wanted = SlashedName(name);
    const std::string about = archivePath + ": " + Printable(name) + ": ";
    if (const std::string refusal = NameRefusal(wanted); !refusal.empty()) {
      Note(about + "refused, " + refusal);
      memberFailed = true;
      continue;
    }
    const auto found = members.find(wanted);
    if (found == members.end()) {
      Note(about + "not in the archive");
      memberFailed = true;
      continue;
    }
    const TMember& member = *found->second;
    if (!member.Refusal.empty()) {
      Note(about + "refused, " + member.Refusal);
      memberFailed = true;
      continue;
    }
    // The data read stop one byte past the declared size, so this bounds what is written.
    if (member.Size >= sizeLimit) {
      Note(about + "refused, " + std::to_string(member.Size) + " bytes, not below the limit of " +
           std::to_string(sizeLimit));
      memberFailed = true;
      continue;
    }
    try {
      // Until Commit the data only ever reach the temporary file, which goes when the
      // member fails.
      const auto file = folder->Begin(wanted);
      const std::string problem =
          archive.Read(member, [&](const char* data, size_t size) { file->Write(data, size); });
      if (!problem.empty()) {
        Note(about + "not extracted, " + problem);
        memberFailed = true;
        continue;
      }
      file->Commit(member.Time);
    } catch (const TFolderFailure& failure) {
      Note(folderPath + ": cannot write " + failure.what());
      cannotWrite = true;
    }
  }
  if (cannotWrite) return ExitCannotWrite;
  return memberFailed ? ExitMemberFailed : ExitOk;
}

}  // namespace karven::pkunzip
