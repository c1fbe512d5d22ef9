// The organiser: element table from cryst.dat, the molecules of one window, and
// the element lookups the readers rely on, and the orientation of a drawing to the
// molecule's mean plane.
#include "molecule/organiser.h"

#include <algorithm>
#include <tuple>

#include "geometry/cplanes.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "storage/stream.h"

namespace karven {

namespace {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Two characters of a label and a symbol match when they are equal, or when both are
// letters that differ only in case: the ASCII case folding does exactly that. Codes
// that merely differ by 32 would also pair punctuation with letters ("(" with H).
constexpr bool SameSymbolChar(char a, char b) { return LowerAscii(a) == LowerAscii(b); }

}  // namespace

void WriteElementEntry(TIniStream& stream, const TAtomIni& entry) {
  stream.WriteString(entry.Symbol);
  stream.WriteString(entry.Text);
  stream.WriteDouble(entry.Priority);
  stream.WriteDouble(entry.DrawRadius);
  stream.WriteDouble(entry.BondRadius);
  stream.WriteDouble(entry.Extra);
  // The four bytes of the colour, read back unchanged as a dword.
  stream.WriteInt(static_cast<std::int32_t>(entry.Colour));
}

TOrganiser::TOrganiser(TCanvas* bitmap, const std::string& programFolder)
    : ProgramDir(IncludeTrailingSlash(programFolder)), Bitmap(bitmap) {
  LoadElementTable();
}

TOrganiser::~TOrganiser() = default;

void TOrganiser::LoadElementTable() {
  TIniStream stream;
  const std::string path = ProgramDir + ElementTableFileName;
  stream.LoadFromFile(path);
  std::string header;
  stream.ReadString(header);
  if (header != ElementTableHeader) {
    ShowError(MsgIncorrectIniHeader + ("\n" + path));
    return;
  }
  std::int32_t version = 0;
  stream.ReadInt(version);
  if (version != ElementTableVersion) {
    ShowError(MsgIncorrectIniVersion + ("\n" + path));
    return;
  }
  std::int32_t count = 0;
  stream.ReadInt(count);
  // A table shorter than its count ends with one end-of-data box: every field is
  // checked to fit before it is read, the entry cut short is kept with what it got
  // (the rest stays zero), and nothing more is read.
  const auto fits = [&stream](std::int64_t width) {
    if (stream.Remaining() >= width) return true;
    stream.MarkCorrupt();
    return false;
  };
  for (std::int32_t i = 0; i < count && fits(4); ++i) {
    auto entry = std::make_unique<TAtomIni>();
    entry->Index = i;
    TAtomIni& e = *entry;
    Elements.push_back(std::move(entry));
    stream.ReadString(e.Symbol);
    if (!fits(4)) break;
    stream.ReadString(e.Text);
    bool whole = true;
    for (double* field : {&e.Priority, &e.DrawRadius, &e.BondRadius, &e.Extra}) {
      if (!(whole = fits(8))) break;
      stream.ReadDouble(*field);
    }
    if (!whole || !fits(4)) break;
    stream.ReadDword(e.Colour);
  }
}

TMolecule* TOrganiser::NewMolecule() {
  Molecules.push_back(std::make_unique<TMolecule>(this));
  return Molecules.back().get();
}

void TOrganiser::ClearMolecules() { Molecules.clear(); }

void TOrganiser::DeleteMolecule(TMolecule* molecule) {
  const auto found = std::find_if(Molecules.begin(), Molecules.end(),
                                  [&](const auto& held) { return held.get() == molecule; });
  if (found == Molecules.end()) {
    ShowError(MsgCannotFindMolecule);
    return;
  }
  Molecules.erase(found);
}

const TAtomIni* TOrganiser::FindElement(std::string_view text) const {
  for (const auto& entry : Elements)
    if (SameTextAscii(entry->Symbol, text)) return entry.get();
  return nullptr;
}

bool TOrganiser::CutToElement(std::string& label) const {
  // Step 1: a label must start with something that is not a digit.
  if (label.empty() || IsDigit(label[0])) return false;
  // Step 2: a two-letter symbol wins.
  if (label.size() >= 2) {
    label.resize(2);
    if (!IsDigit(label[1]))
      for (const auto& entry : Elements)
        if (entry->Symbol.size() == 2 && SameSymbolChar(label[0], entry->Symbol[0]) &&
            SameSymbolChar(label[1], entry->Symbol[1]))
          return true;
  }
  // Step 3: a one-letter symbol.
  for (const auto& entry : Elements)
    if (entry->Symbol.size() == 1 && SameSymbolChar(label[0], entry->Symbol[0])) {
      label.resize(1);
      return true;
    }
  return false;
}

void OrientToMeanPlane(TOrganiser& organiser, TMolecule& molecule) {
  if (!organiser.Bitmap) return;
  if (molecule.Atoms.size() >= MinPlanePoints) {
    std::vector<const TVector3*> points;
    points.reserve(molecule.Atoms.size());
    for (const auto& atom : molecule.Atoms) points.push_back(&atom->Coords);
    MPoint coefficients(3);
    TVector3 u, n, w;
    MeanPlane(points, coefficients, u, n, w);
    // A flat molecule in a plane that holds the z direction faces the viewer all the same.
    FaceFlatPoints(points, u, n, w);
    // The drawing turns the frame onto the screen: u to its x axis, w to its y axis and
    // the normal to its depth, so that the plane faces the viewer. The basis is the
    // frame's inverse, its transpose; the basis's angles stay as they were.
    TVector3 e1, e2, e3;
    for (auto [e, x, y, z] : {std::tuple{&e1, u.x, w.x, n.x}, std::tuple{&e2, u.y, w.y, n.y},
                              std::tuple{&e3, u.z, w.z, n.z}}) {
      e->SetX(x);
      e->SetY(y);
      e->SetZ(z);
    }
    organiser.Basis.E1.Assign(e1);
    organiser.Basis.E2.Assign(e2);
    organiser.Basis.E3.Assign(e3);
  }
  organiser.FitZoom();
}

}  // namespace karven
