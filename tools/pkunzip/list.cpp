// Listing the members of an archive into the list file.
#include <vector>

#include "archive.h"
#include "commands.h"
#include "list_file.h"
#include "notes.h"

namespace karven::pkunzip {

TExitStatus ListArchive(const std::string& archivePath, const std::string& listFile) {
  const TArchive archive(archivePath);
  if (archive.State() == TArchive::TState::Unopenable) {
    Note(archivePath + ": cannot open: " + archive.Problem());
    return ExitNoArchive;
  }
  if (archive.State() == TArchive::TState::NotAnArchive)
    Note(archivePath + ": not a readable ZIP archive (" + archive.Problem() +
         "), listed without members");
  std::vector<std::string> names;
  for (const TMember& member : archive.Members()) {
    if (member.Refusal.empty())
      names.push_back(member.Name);
    else
      Note(archivePath + ": " + Printable(member.Name) + ": left out, " + member.Refusal);
  }
  const std::string problem = WriteListFile(listFile, names);
  if (!problem.empty()) {
    Note(listFile + ": cannot write: " + problem);
    return ExitCannotWrite;
  }
  return ExitOk;
}

}  // namespace karven::pkunzip
