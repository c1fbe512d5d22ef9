// Reading the atoms of SHELX INS/RES and CIF files into a molecule.
#include "molecule/structure_readers.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "geometry/fractional.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/text.h"

namespace karven {

namespace {

// Readers look at a file as one buffer: lines, tokens and the category words they
// compare are views into it, and only what an atom keeps (its label) is copied.

// Whether `line` begins with `prefix` (lower-case letters) in any case of its letters:
// the comparison of the line lower-cased, without copying it.
bool StartsWithLower(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && SameTextAscii(line.substr(0, prefix.size()), prefix);
}

// The first tokens of a line, split at spaces only, in a fixed array: at most
// `Capacity` of them are kept, and Count says how many the line had up to that.
template <std::size_t Capacity>
struct TFirstTokens {
  explicit TFirstTokens(std::string_view line) {
    TSpaceTokens split(line);
    while (Count < Capacity && split.Next(Tokens[Count])) ++Count;
  }
  std::array<std::string_view, Capacity> Tokens;
  std::size_t Count = 0;
};

// Both formats mark each data set with a line of its own ("TITL", "data_"); a file
// with two or more is a collection that these readers do not take apart.
bool IsMultiDataset(const std::vector<std::string>& lines, std::string_view marker) {
  int count = 0;
  for (const std::string& line : lines)
    if (line.starts_with(marker) && ++count >= 2) return true;
  return false;
}

// The same test on the lines of a file's text that `lines` has not handed out yet, with
// the marker compared in any case; `count` markers were seen before them.
bool IsMultiDatasetFile(TLineCursor lines, std::string_view lowerMarker, int count = 0) {
  if (count >= 2) return true;
  for (std::string_view line; lines.Next(line);)
    if (StartsWithLower(line, lowerMarker) && ++count >= 2) return true;
  return false;
}

void ReportSkipped(const std::string& path) {
  FrontEnd().AddToMemo(path + ": " + MsgSkippedMultiDataset);
}

// ---- SHELX ----

// Instructions that can never be atom lines, compared in any case.
constexpr std::array<std::string_view, 16> IgnoredInstructions = {
    "REM",  "UNIT", "DFIX", "SAME", "SADI", "SUMP", "ANIS", "FVAR",
    "L.S.", "PLAN", "LATT", "SYMM", "ZERR", "PART", "AFIX", "MPLA"};

// SHELX instruction names have at most four characters; a longer first token is
// neither an instruction nor an atom name.
constexpr std::size_t InstructionLength = 4;

bool IsIgnoredInstruction(std::string_view token) {
  for (std::string_view name : IgnoredInstructions)
    if (SameTextAscii(token, name)) return true;
  return false;
}

// The next line of `lines` with its continuations joined: while it ends in "=", the
// "=" is dropped and the following line appended directly. The line is a view into
// the text, or into `joined` when it had continuations.
std::string_view JoinContinuations(std::string_view first, TLineCursor& lines,
                                   std::string& joined) {
  if (first.empty() || first.back() != '=') return first;
  joined.assign(first);
  while (!joined.empty() && joined.back() == '=') {
    joined.pop_back();
    std::string_view next;
    if (lines.Next(next)) joined += next;
  }
  return joined;
}

// State of one pass over a SHELX file.
struct TInsState {
  std::vector<std::string> Sfac;  // accepted element symbols, in SFAC order
  TFractionalToCartesian Cell;    // zero until the first CELL line
  bool End = false;               // atoms end at END; other instructions still count
};

// The tokens of a SHELX line, in a vector kept from line to line.
using TInsTokens = std::vector<std::string_view>;

void ReadInsCellLine(const TInsTokens& tokens, TFractionalToCartesian& cell) {
  // tokens[0] is CELL and tokens[1] the wavelength; the lengths count as far as the
  // line gives them, the angles only all three together.
  double* const lengths[3] = {&cell.A, &cell.B, &cell.C};
  for (std::size_t i = 0; i < 3 && 2 + i < tokens.size(); ++i)
    *lengths[i] = TokenToFloat(tokens[2 + i]);
  if (tokens.size() >= 8)
    cell.SetAngles(TokenToFloat(tokens[5]), TokenToFloat(tokens[6]), TokenToFloat(tokens[7]));
}

// The title is the text after the one space behind TITL, up to an at-sign.
void ReadInsTitleLine(std::string_view line, std::string_view instruction, TMolecule& molecule) {
  const std::size_t start =
      static_cast<std::size_t>(instruction.data() - line.data()) + instruction.size() + 1;
  if (start >= line.size()) return;  // a bare TITL keeps the title
  std::string_view rest = line.substr(start);
  molecule.Title = UpperCase(rest.substr(0, rest.find('@')));
}

void ReadInsSfacLine(const TInsTokens& tokens, const TOrganiser& organiser, TInsState& state) {
  // Numbers (the coefficients of the long form) and symbols the table lacks are
  // dropped, so the numbering of the later entries closes up.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    std::string symbol = UpperCase(tokens[i]);
    if (organiser.CutToElement(symbol)) state.Sfac.push_back(std::move(symbol));
  }
}

// Name, SFAC number and x, y, z: the fields an atom line must have; site occupation
// and displacement parameters may follow and are not read.
constexpr std::size_t AtomLineTokens = 5;

void ReadInsAtomLine(const TInsTokens& tokens, const TOrganiser& organiser, const TInsState& state,
                     TMolecule& molecule) {
  if (state.End || tokens.size() < AtomLineTokens) return;
  // Names are kept upper-cased.
  std::string name = UpperCase(tokens[0]);
  if (name.front() == 'Q') return;  // difference peaks
  std::string element = name;
  if (!organiser.CutToElement(element)) return;
  const std::int64_t sfac = TokenToInt(tokens[1]);
  if (sfac < 1 || sfac > static_cast<std::int64_t>(state.Sfac.size())) return;
  // Found for every entry, since the list holds only symbols the table accepted.
  const TAtomIni* type = organiser.FindElement(state.Sfac[static_cast<std::size_t>(sfac - 1)]);
  if (type == nullptr) return;
  molecule.AddAtom(std::move(name), type,
                   state.Cell.Convert(TokenToFloat(tokens[2]), TokenToFloat(tokens[3]),
                                      TokenToFloat(tokens[4])));
}

// ---- CIF ----

// The six cell tags in the order of TFractionalToCartesian's arguments.
constexpr std::array<std::string_view, 6> CellTags = {"_cell_length_a",   "_cell_length_b",
                                                      "_cell_length_c",   "_cell_angle_alpha",
                                                      "_cell_angle_beta", "_cell_angle_gamma"};

// The cell: for each tag, the second token of the first line that begins with it, as
// a number; 0 when there is no such line or token. One pass over the lines.
std::array<double, 6> CifCellValues(std::string_view text) {
  std::array<double, 6> values{};
  std::array<bool, 6> found{};
  std::size_t left = CellTags.size();
  TLineCursor lines(text);
  for (std::string_view line; left > 0 && lines.Next(line);) {
    if (line.empty() || line.front() != '_') continue;
    for (std::size_t k = 0; k < CellTags.size(); ++k) {
      if (found[k] || !StartsWithLower(line, CellTags[k])) continue;
      found[k] = true;
      --left;
      const TFirstTokens<2> tokens(line);
      values[k] = tokens.Count < 2 ? 0.0 : TokenToFloat(tokens.Tokens[1]);
    }
  }
  return values;
}

// Column codes of the atom-site tags; every other column of a loop has NoColumn.
enum : int {
  NoColumn = -1,
  ColumnLabel = 1,
  ColumnType = 2,
  ColumnX = 3,
  ColumnY = 4,
  ColumnZ = 5,
  ColumnOccupancy = 6,  // recognised, value not used
};

struct TAtomSiteTag {
  std::string_view Tag;
  int Code;
};

constexpr std::array<TAtomSiteTag, 6> AtomSiteTags = {{
    {"_atom_site_label", ColumnLabel},
    {"_atom_site_type_symbol", ColumnType},
    {"_atom_site_fract_x", ColumnX},
    {"_atom_site_fract_y", ColumnY},
    {"_atom_site_fract_z", ColumnZ},
    {"_atom_site_occupancy", ColumnOccupancy},
}};

// Only the first ten columns of a loop are mapped, and only the first ten values of a
// row are read.
constexpr std::size_t CifColumns = 10;

int AtomSiteCode(std::string_view token) {
  for (const TAtomSiteTag& entry : AtomSiteTags)
    if (SameTextAscii(token, entry.Tag)) return entry.Code;
  return 0;
}

// The category word of a tag: the text between its leading "_" and the next "_"
// ("atom" for "_atom_site_label"), or up to the end when there is no second "_".
std::string_view CategoryWord(std::string_view tag) {
  std::string_view rest = tag.substr(1);
  return rest.substr(0, rest.find('_'));
}

// The reading state of the line loop.
struct TCifState {
  TCifState() { Codes.fill(NoColumn); }

  bool Loop = false;      // inside a loop_ header or its rows
  bool AtomLoop = false;  // the loop has an atom-site column
  std::array<int, CifColumns> Codes;
  std::size_t Column = 0;     // columns of the loop seen so far (may pass CifColumns)
  std::string_view Category;  // category word of the loop's first tag, in any case
  // Kept from row to row: a loop without one of these columns reuses the last value.
  double X = 0, Y = 0, Z = 0;

  void StartLoop() {
    Loop = true;
    AtomLoop = false;
    Codes.fill(NoColumn);
    Column = 0;
    Category = {};
  }
};

// A label is kept lower-cased; its first letter goes back to upper case ("CL2A" gives
// "Cl2a"). Other first characters (digits, signs, UTF-8 bytes) stay.
std::string CifLabel(std::string_view value) {
  std::string label = LowerCase(value);
  if (!label.empty()) label.front() = UpperAscii(label.front());
  return label;
}

// One row of the atom-site loop. False when the row lacks a value for a column that
// the atom needs (a row continued on the next line): the file cannot be read on.
bool ReadCifDataRow(std::string_view line, const TOrganiser& organiser, TCifState& state,
                    const TFractionalToCartesian& cell, TMolecule& molecule) {
  const TFirstTokens<CifColumns> row(line);
  std::string label;
  const TAtomIni* type = nullptr;
  for (std::size_t i = 0; i < CifColumns; ++i) {
    const int code = state.Codes[i];
    if (code < ColumnLabel || code > ColumnZ) continue;
    if (i >= row.Count) return false;
    const std::string_view value = row.Tokens[i];
    switch (code) {
      case ColumnLabel:
        label = CifLabel(value);
        break;
      case ColumnType:
        if (const TAtomIni* found = organiser.FindElement(value)) type = found;
        break;
      case ColumnX:
        state.X = TokenToFloat(value);
        break;
      case ColumnY:
        state.Y = TokenToFloat(value);
        break;
      case ColumnZ:
        state.Z = TokenToFloat(value);
        break;
    }
  }
  // A type symbol the table lacks ("o2-") falls back to the element of the label.
  if (type == nullptr) {
    std::string symbol = label;
    if (organiser.CutToElement(symbol)) type = organiser.FindElement(symbol);
  }
  if (type != nullptr)
    molecule.AddAtom(std::move(label), type, cell.Convert(state.X, state.Y, state.Z));
  return true;
}

}  // namespace

bool IsMultiDatasetText(const std::vector<std::string>& lines, std::string_view marker) {
  return IsMultiDataset(lines, marker);
}

int ReadIns(TMolecule& molecule, const std::string& path) {
  // Step 1: an empty molecule named after the file, and the file's text.
  molecule.Clear();
  molecule.FileName = path;
  const std::string text = LoadFileBytes(path);
  // Step 2: instructions compare in any case; a file of several data sets is skipped.
  if (IsMultiDatasetFile(TLineCursor(text), "titl")) {
    ReportSkipped(path);
    return 1;
  }

  // Step 3: line by line, the cell, title, scattering factors and atoms.
  const TOrganiser& organiser = *molecule.Organiser;
  TInsState state;
  std::string joined;
  TInsTokens tokens;
  TLineCursor lines(text);
  for (std::string_view first; lines.Next(first);) {
    if (first.empty()) continue;
    std::string_view line = JoinContinuations(first, lines, joined);  // 3.1
    line = line.substr(0, line.find('!'));                            // 3.2
    tokens.clear();                                                   // 3.3
    TSpaceTokens split(line);
    for (std::string_view token; split.Next(token);) tokens.push_back(token);
    // 3.4: a blank line or a word too long for an instruction says nothing.
    if (tokens.empty() || tokens[0].size() > InstructionLength) continue;
    const std::string_view instruction = tokens[0];
    if (IsIgnoredInstruction(instruction)) continue;  // 3.5
    if (SameTextAscii(instruction, "CELL")) {
      ReadInsCellLine(tokens, state.Cell);  // 3.6
    } else if (SameTextAscii(instruction, "TITL")) {
      ReadInsTitleLine(line, instruction, molecule);  // 3.7
    } else if (SameTextAscii(instruction, "SFAC")) {
      ReadInsSfacLine(tokens, organiser, state);  // 3.8
    } else if (SameTextAscii(instruction, "END")) {
      state.End = true;  // 3.9
    } else {
      ReadInsAtomLine(tokens, organiser, state, molecule);  // 3.10, 3.11
    }
  }

  // Step 4: the molecule centred on its atoms and bonded by distance.
  molecule.Centre();
  molecule.BuildBonds();
  return 1;
}

int ReadCif(TMolecule& molecule, const std::string& path) {
  const TCifReadOutcome outcome = ReadCifQuietly(molecule, path);
  if (outcome.RowBroke) ShowError(MsgStructureLoadErrors);
  return outcome.Result;
}

TCifReadOutcome ReadCifQuietly(TMolecule& molecule, const std::string& path) {
  // Step 1: an empty molecule named after the file, and the file's text.
  molecule.Clear();
  molecule.FileName = path;
  const std::string text = LoadFileBytes(path);
  // Step 2: tags compare in any case; a file of several data blocks is skipped. The
  // blocks are counted as the lines are read in step 5, and the file is then read again
  // from nothing: the same as counting first, in one pass over the text less.
  const auto skipped = [&] {
    molecule.Clear();
    molecule.FileName = path;
    ReportSkipped(path);
    return TCifReadOutcome{1, true, false};
  };

  // Step 3: the cell from its six tags; one missing or zero leaves the file unread.
  const std::array<double, 6> values = CifCellValues(text);
  for (double value : values)
    if (value == 0)
      return IsMultiDatasetFile(TLineCursor(text), "data") ? skipped() : TCifReadOutcome{};
  const TFractionalToCartesian cell(values[0], values[1], values[2], values[3], values[4],
                                    values[5]);

  // Steps 4 and 5: line by line, the loops followed, the block's title and atom-site rows read.
  const TOrganiser& organiser = *molecule.Organiser;
  TCifState state;
  int blocks = 0;
  TLineCursor lines(text);
  for (std::string_view line; lines.Next(line);) {
    if (line.empty()) continue;
    // 5.1: a comment ends any loop.
    if (line.front() == '#') {
      state.Loop = state.AtomLoop = false;
      continue;
    }
    // 5.2: the block name after "data_".
    if (StartsWithLower(line, "data")) {
      if (++blocks >= 2) return skipped();
      if (molecule.Title.empty())
        molecule.Title = UpperCase(line.substr(std::min<std::size_t>(5, line.size())));
    }
    // 5.3: a tag of another category ends the loop.
    if (state.Loop && line.front() == '_') {
      const std::string_view category = CategoryWord(line);
      if (state.Category.empty())
        state.Category = category;
      else if (!SameTextAscii(category, state.Category))
        state.Loop = state.AtomLoop = false;
    }
    // 5.4: the line's first word says what it is.
    std::string_view token;
    // A line of spaces alone holds no value: it is blank, not a row without values.
    if (!TSpaceTokens(line).Next(token)) continue;
    if (token.front() == ';') {
      state.Loop = state.AtomLoop = false;  // a text field
    } else if (SameTextAscii(token, "loop_")) {
      state.StartLoop();
    } else if (const int code = AtomSiteCode(token); code != 0) {
      state.AtomLoop = true;
      if (state.Column < CifColumns) state.Codes[state.Column] = code;
      ++state.Column;
    } else if (token.front() == '_') {
      ++state.Column;
    } else if (state.AtomLoop) {
      // 5.5: a row of the atom loop. A broken one ends the reading, unless a second
      // data block further on makes the file one that is skipped.
      if (!ReadCifDataRow(line, organiser, state, cell, molecule))
        return IsMultiDatasetFile(lines, "data", blocks) ? skipped()
                                                         : TCifReadOutcome{0, false, true};
    }
  }

  // Step 6: the molecule centred on its atoms and bonded by distance.
  molecule.Centre();
  molecule.BuildBonds();
  return {1, false, false};
}

}  // namespace karven
