// Cells and cell index records for tests.
#include "support/cells.h"

#include <memory>

namespace karven::test {

TCell MakeCell(double a, double b, double c, double alpha, double beta, double gamma, int lattice) {
  TCell cell;
  cell.a = a, cell.b = b, cell.c = c;
  cell.alpha = alpha, cell.beta = beta, cell.gamma = gamma;
  cell.lattice = static_cast<std::int16_t>(lattice);
  return cell;
}

TCifFile& AddRecord(TCifIndex& index, TZipFile* zip, const std::string& name, const TCell& cell) {
  auto record = std::make_unique<TCifFile>(zip);
  record->FileName = name;
  record->Cell = cell;
  index.Files.push_back(std::move(record));
  return *index.Files.back();
}

TZipFile& AddArchive(TCifIndex& index, const std::string& name) {
  auto zip = std::make_unique<TZipFile>(index.Shell);
  zip->FileName = name;
  index.Zips.push_back(std::move(zip));
  return *index.Zips.back();
}

std::vector<std::string> FileNames(const TCifIndex& index) {
  std::vector<std::string> names;
  for (const auto& file : index.Files) names.push_back(file->FileName);
  return names;
}

std::vector<std::string> ArchiveNames(const TCifIndex& index) {
  std::vector<std::string> names;
  for (const auto& zip : index.Zips) names.push_back(zip->FileName);
  return names;
}

}  // namespace karven::test
