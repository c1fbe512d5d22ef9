// Filling the cell index's records from files: a record's cell from the cell reader,
// an archive record's members from the unzip tool, and a member's extracted copy.
#pragma once

#include <string>

#include "indexing/read_options.h"
#include "indexing/zips.h"
#include "platform/files.h"
#include "storage/ciffile.h"

namespace karven {

class TIns;

// Copies the six parameters and the lattice code the reader holds; the Niggli values
// stay.
void SetCell(TCifFile& record, const TIns& reader);

// Reads the cell of a file of `kind` into `reader`: CELL and LATT of an Ins or Res
// file, the cell data names of a Cif file (with the thorough reader where the line
// scanner says no, when `options` ask for it). False for any other kind, or when the
// reader rejects the file. EFileOpenError when the file cannot be read.
bool ReadStructureCell(TIns& reader, const std::string& path, TFileKind kind,
                       const TReadOptions& options);

// Rebuilds the archive record's member index from the archive at `path`: the archive
// is listed, its INS and CIF members (and RES members, when `options` ask for them)
// are extracted into the temporary folder and read there (INS and RES members first),
// all under one hold of that folder. The record's name and
// stamp become the archive's. When the listing or the extraction as a whole fails
// (TArchiveRead), or a wait or a tool run is cancelled, the record keeps what it had, so
// the next update tries again. Members the tool could not extract are left out and
// named in the shell's NotExtracted. A copy that was extracted but cannot be opened
// raises the reader's EFileOpenError.
TArchiveRead LoadArchive(TZipFile& zip, const std::string& path,
                         const TReadOptions& options = TReadOptions());

// Extracts member `name` of the archive record and returns where its copy lies:
// temporary folder + name. When the archive cannot be listed or the member extracted,
// that path holds no file; an unsafe name (absolute, or with "..") gives "".
std::string MemberFile(TZipFile& zip, const std::string& name);

}  // namespace karven
