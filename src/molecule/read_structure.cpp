// The viewer's choice of structure reader by the file's extension.
#include "molecule/read_structure.h"

#include <string_view>

#include "molecule/mol_reader.h"
#include "molecule/structure_readers.h"
#include "platform/files.h"
#include "platform/text.h"

namespace karven {

namespace {

// The extension of the file's name with its dot, lower-cased: extensions are matched
// as Windows patterns match them, so "X.CIF" is a CIF. A dot in a folder name is no
// extension.
std::string LowerExtension(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerCase(std::string_view(name).substr(dot));
}

}  // namespace

bool ReadStructureFile(TMolecule& molecule, const std::string& path) {
  const std::string extension = LowerExtension(path);
  if (extension == ".ins" || extension == ".res")
    ReadIns(molecule, path);
  else if (extension == ".cif")
    ReadCif(molecule, path);
  else if (extension == ".mol")
    ReadMolFile(molecule, path);
  else if (extension == ".pbd")
    ReadPbd(molecule, path);
  else
    return false;
  return true;
}

}  // namespace karven
