// Filling the cell index's records: cells from the reader, archives through the
// unzip tool.
#include "indexing/records.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include "indexing/cif_cell.h"
#include "indexing/ins.h"
#include "platform/files.h"
#include "platform/filetime.h"
#include "platform/frontend.h"

namespace karven {

void SetCell(TCifFile& record, const TIns& reader) {
  record.Cell.a = reader.a;
  record.Cell.b = reader.b;
  record.Cell.c = reader.c;
  record.Cell.alpha = reader.alpha;
  record.Cell.beta = reader.beta;
  record.Cell.gamma = reader.gamma;
  record.Cell.lattice = reader.lattice;
}

bool ReadStructureCell(TIns& reader, const std::string& path, TFileKind kind,
                       const TReadOptions& options) {
  switch (kind) {
    case TFileKind::Ins:
    case TFileKind::Res:
      return reader.ReadInsCell(path);
    case TFileKind::Cif:
      return ReadCifCellWith(reader, path, options.ThoroughCif);
    default:
      return false;
  }
}

namespace {

// Members read between two looks at Cancel: an archive of 20,000 members takes about a
// second to read, and Cancel must act within one.
constexpr std::size_t MemberCheckpoint = 100;

// Reads the extracted copies of `names` with the reader of `kind` into `members`,
// records of `zip`. A copy that cannot be opened raises the reader's error; a file the
// reader rejects is left out. False when the shell's cancel flag turned true.
bool ReadMembers(TZipFile& zip, const std::string& folder, const std::vector<std::string>& names,
                 TIns& reader, TFileKind kind, const TReadOptions& options, TCifIndex& members) {
  const bool* cancel = zip.Shell->CancelFlag;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (cancel != nullptr && k % MemberCheckpoint == MemberCheckpoint - 1) {
      FrontEnd().ProcessMessages();
      if (*cancel) return false;
    }
    const std::string& name = names[k];
    auto record = std::make_unique<TCifFile>(&zip);
    record->SetPath(name);
    const std::string copy = folder + name;
    record->FileAge = FileAge(copy);
    if (!ReadStructureCell(reader, copy, kind, options)) continue;
    SetCell(*record, reader);
    record->ComputeNiggli();
    members.Files.push_back(std::move(record));
  }
  return true;
}

}  // namespace

TArchiveRead LoadArchive(TZipFile& zip, const std::string& path, const TReadOptions& options) {
  const std::string key = PathKey(path);
  const std::int32_t age = FileAge(path);
  TZipShell& shell = *zip.Shell;
  // No other KARVEN process may replace the copies between extracting and reading.
  TTempFolderHold hold(shell);
  if (!hold.Held()) return TArchiveRead::Cancelled;
  // The record changes only once the archive has been listed and extracted: one that
  // cannot be keeps its members and its old stamp, so the next update tries again. A
  // member the tool could not extract is left out of the member list.
  const TArchiveRead extraction = shell.ListAndExtractStructures(path, options.IndexRes);
  if (extraction != TArchiveRead::Read) return extraction;
  // Once read, the copies are of no more use: the viewer extracts a member anew.
  const TExtractedCopies copies(shell);

  TCifIndex fresh(nullptr, &zip);
  if (!shell.Members.empty()) {
    const std::vector<std::string> listed = shell.Members;
    TIns reader;
    // The SHELX members first, .res among them in list order when they were kept.
    shell.KeepExtensions(".ins", ".res");
    bool read = ReadMembers(zip, shell.WorkingFolder, shell.Members, reader, TFileKind::Ins,
                            options, fresh);
    shell.Members = listed;
    if (read) {
      shell.KeepExtension(".cif");
      read = ReadMembers(zip, shell.WorkingFolder, shell.Members, reader, TFileKind::Cif, options,
                         fresh);
    }
    // A Cancel while the copies were read leaves the record as it was.
    if (!read) return TArchiveRead::Cancelled;
  }
  zip.Members.Clear();
  zip.Members.Files.swap(fresh.Files);
  if (zip.FileName != key) zip.FileName = key;  // a record found by its name keeps that very string
  zip.FileAge = age;
  return TArchiveRead::Read;
}

std::string MemberFile(TZipFile& zip, const std::string& name) {
  // A name from a damaged index file could point out of the temporary folder.
  if (UnsafeMemberName(name)) return {};
  TZipShell& shell = *zip.Shell;
  const std::string copy = shell.WorkingFolder + name;
  TTempFolderHold hold(shell);
  // A copy another archive left under this name must not pass for this member: when
  // the archive cannot be listed or the member extracted, the path holds no file.
  if (!shell.ListArchive(zip.FileName) || !shell.ExtractMember(name)) ::unlink(copy.c_str());
  return copy;
}

}  // namespace karven
