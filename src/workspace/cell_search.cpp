// The cell search shared by the main window and karven-cli.
#include "workspace/cell_search.h"

#include "geometry/niggli.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "workspace/workspace.h"

namespace karven {

std::int16_t LatticeCodeOf(const std::string& text) {
  return text.size() == 1 ? LatticeCodeOfLetter(text[0]) : 0;
}

std::string NotANumberText(const std::string& name, const std::string& text) {
  return std::string(MsgNotANumber) + "\n" + name + ": '" + text + "' is not a number.";
}

TQueryRead ReadCellQuery(const std::array<std::string, 6>& fields, const std::string& latticeText,
                         TCell& query, std::size_t* badField) {
  // Blanks count as characters: only a field with nothing in it is empty.
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (fields[k].empty()) {
      if (badField) *badField = k;
      return TQueryRead::EmptyField;
    }
  const std::int16_t lattice = LatticeCodeOf(latticeText);
  if (lattice == 0) return TQueryRead::UnknownLattice;
  double values[6];
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const std::optional<double> value = TypedNumber(fields[k]);
    if (!value) {
      if (badField) *badField = k;
      return TQueryRead::NotANumber;
    }
    values[k] = *value;
  }
  query = TCell{};
  query.a = values[0];
  query.b = values[1];
  query.c = values[2];
  query.alpha = values[3];
  query.beta = values[4];
  query.gamma = values[5];
  query.lattice = lattice;
  return TQueryRead::Read;
}

void SearchCells(TWorkspace& workspace, const TCell& query, double deviation, TCifHits& hits,
                 TWindowHandle window, TSettingHits* added) {
  hits.clear();
  if (added) added->clear();
  workspace.CellIndex.Clear();
  // The records of all index files accumulate in the one index.
  bool anyIndex = false;
  for (const std::string& indexFile : workspace.IndexFiles) {
    if (FileExists(indexFile)) {
      workspace.CellIndex.Load(indexFile, true);
      anyIndex = true;
    } else {
      ShowError(MsgIndexFileMissing + indexFile);
    }
  }
  // Without any index the boxes are followed by what to do about it.
  if (!anyIndex && !workspace.IndexFiles.empty())
    for (const char* line : MsgFirstSteps) FrontEnd().AddToMemo(line);
  if (added)
    workspace.CellIndex.FindCellsInAnySetting(query, deviation, hits, *added, false, window);
  else
    workspace.CellIndex.FindCells(query, deviation, hits, false, window);
}

void ReduceAndSearchCells(TWorkspace& workspace, TCell query, double deviation, TCifHits& hits,
                          TWindowHandle window, TSettingHits* added, TCell* searched) {
  // The search in other settings reads only the six values and the lattice code,
  // which the reduction leaves as typed.
  ReduceCell(query);
  if (searched) *searched = query;
  SearchCells(workspace, query, deviation, hits, window, added);
}

}  // namespace karven
