// The molecule model: atoms, bonds by distance, and centring on the centroid.
#include "molecule/atoms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "molecule/organiser.h"
#include "platform/frontend.h"

namespace karven {

namespace {

// Atoms that coincide within this distance (Angstrom) are never bonded.
constexpr double CoincidentDistance = 0.01;

double BondRadiusOf(const TSAtom& atom) { return atom.AtomType ? atom.AtomType->BondRadius : 0; }

// The bond criterion as a plain test, shared by TryBond and the grid of BuildBonds.
bool WithinBondingDistance(const TSAtom& a, const TSAtom& b, double tolerance) {
  const double d = a.Coords.DistanceTo(b.Coords);
  if (!(d >= CoincidentDistance)) return false;  // NaN included
  return d < BondRadiusOf(a) + BondRadiusOf(b) + tolerance;
}

// An atom as the bond test of BuildBonds takes it, the atoms side by side in memory.
struct TBondSite {
  double X, Y, Z, Radius;
};

// WithinBondingDistance on the sites: the same arithmetic in the same order.
bool SitesWithinBondingDistance(const TBondSite& a, const TBondSite& b, double tolerance) {
  const double dx = a.X - b.X, dy = a.Y - b.Y, dz = a.Z - b.Z;
  const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (!(d >= CoincidentDistance)) return false;  // NaN included
  return d < a.Radius + b.Radius + tolerance;
}

bool IsFinitePoint(const TVector3& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A grid of cubes at least one bonding reach wide: two atoms can bond only when
// their cubes touch. It replaces the all-pairs scan by the pairs of neighbouring
// cubes, and BuildBonds still makes the bonds in the order of the pairs (i, j).
//
// The atoms are sorted by cube once (a counting sort, so each cube lists its atoms
// in ascending order), and a cube is found by its place in a flat box of cubes around
// the molecule. Atoms spread so far that the box would hold many more cubes than
// atoms are found through a sorted list of the occupied cubes instead.
class TBondGrid {
 public:
  TBondGrid(const std::vector<std::unique_ptr<TSAtom>>& atoms, double reach) : FReach(reach) {
    const std::size_t count = atoms.size();
    FCubeOf.resize(count);
    FFinite.assign(count, false);
    std::array<std::int64_t, 3> low{}, high{};
    bool any = false;
    for (std::size_t i = 0; i < count; ++i) {
      const TVector3& p = atoms[i]->Coords;
      // An atom whose coordinates are not finite bonds with nothing.
      if (!IsFinitePoint(p)) continue;
      FFinite[i] = true;
      const TCube cube = {Cube(p.x), Cube(p.y), Cube(p.z)};
      FCubeOf[i] = cube;
      for (int axis = 0; axis < 3; ++axis) {
        low[axis] = any ? std::min(low[axis], cube[axis]) : cube[axis];
        high[axis] = any ? std::max(high[axis], cube[axis]) : cube[axis];
      }
      any = true;
    }
    if (!any) return;
    FLow = low;
    for (int axis = 0; axis < 3; ++axis) FSize[axis] = high[axis] - low[axis] + 1;
    const auto cubes = static_cast<std::uint64_t>(FSize[0]) * static_cast<std::uint64_t>(FSize[1]) *
                       static_cast<std::uint64_t>(FSize[2]);
    FFlat = cubes <= FlatCubesPerAtom * count + FlatCubesAtLeast;
    // Each finite atom's slot: its cube's place in the box, or in the sorted list.
    std::vector<std::uint32_t> slot(count, 0);
    std::size_t slots = 0;
    if (FFlat) {
      slots = static_cast<std::size_t>(cubes);
      for (std::size_t i = 0; i < count; ++i)
        if (FFinite[i]) slot[i] = static_cast<std::uint32_t>(FlatIndex(FCubeOf[i]));
    } else {
      for (std::size_t i = 0; i < count; ++i)
        if (FFinite[i]) FKeys.push_back(Key(FCubeOf[i]));
      std::sort(FKeys.begin(), FKeys.end());
      FKeys.erase(std::unique(FKeys.begin(), FKeys.end()), FKeys.end());
      slots = FKeys.size();
      for (std::size_t i = 0; i < count; ++i)
        if (FFinite[i])
          slot[i] = static_cast<std::uint32_t>(
              std::lower_bound(FKeys.begin(), FKeys.end(), Key(FCubeOf[i])) - FKeys.begin());
    }
    // Counting sort: FStart[s] .. FStart[s + 1] are the atoms of slot s in FAtoms.
    FStart.assign(slots + 1, 0);
    for (std::size_t i = 0; i < count; ++i)
      if (FFinite[i]) ++FStart[slot[i] + 1];
    for (std::size_t s = 0; s < slots; ++s) FStart[s + 1] += FStart[s];
    FAtoms.resize(FStart[slots]);
    std::vector<std::uint32_t> fill(FStart.begin(), FStart.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
      if (FFinite[i]) FAtoms[fill[slot[i]]++] = static_cast<int>(i);
  }

  // The number of atoms in the fullest cube.
  std::size_t LargestCube() const {
    std::size_t largest = 0;
    for (std::size_t s = 0; s + 1 < FStart.size(); ++s)
      largest = std::max<std::size_t>(largest, FStart[s + 1] - FStart[s]);
    return largest;
  }

  // True when every cube touches every other one (the box is at most two cubes wide
  // each way): then every finite atom is a neighbour of every other.
  bool AllTouch() const { return FFlat && FSize[0] <= 2 && FSize[1] <= 2 && FSize[2] <= 2; }

  bool Finite(int i) const { return FFinite[static_cast<std::size_t>(i)]; }

  // The atoms after `i` in the cubes around atom i's, in no particular order.
  void Neighbours(int i, std::vector<int>& out) const {
    out.clear();
    if (!Finite(i)) return;
    const TCube& centre = FCubeOf[static_cast<std::size_t>(i)];
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy)
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const std::size_t s = Slot({centre[0] + dx, centre[1] + dy, centre[2] + dz});
          if (s == NoSlot) continue;
          const int* first = FAtoms.data() + FStart[s];
          const int* last = FAtoms.data() + FStart[s + 1];
          out.insert(out.end(), std::upper_bound(first, last, i), last);
        }
  }

 private:
  using TCube = std::array<std::int64_t, 3>;
  static constexpr std::size_t NoSlot = static_cast<std::size_t>(-1);
  // The flat box is used while it holds no more than this many cubes per atom (plus a
  // few): a compact molecule needs far fewer.
  static constexpr std::uint64_t FlatCubesPerAtom = 8, FlatCubesAtLeast = 4096;
  // Cube numbers are clamped to 20 bits a coordinate, so that far-flung atoms share
  // the outermost cubes instead of overflowing the key.
  static constexpr std::int64_t CubeLimit = (1 << 20) - 2;

  std::int64_t Cube(double v) const {
    const double cube = std::floor(v / FReach);
    return static_cast<std::int64_t>(std::clamp(cube, -double(CubeLimit), double(CubeLimit)));
  }
  static std::uint64_t Key(const TCube& c) {
    const auto part = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)); };
    return part(c[0]) << 42 | part(c[1]) << 21 | part(c[2]);
  }
  std::size_t FlatIndex(const TCube& c) const {
    return static_cast<std::size_t>(((c[0] - FLow[0]) * FSize[1] + (c[1] - FLow[1])) * FSize[2] +
                                    (c[2] - FLow[2]));
  }
  // The slot of a cube, NoSlot when no atom lies in it.
  std::size_t Slot(const TCube& c) const {
    if (FStart.empty()) return NoSlot;
    if (FFlat) {
      for (int axis = 0; axis < 3; ++axis)
        if (c[axis] < FLow[axis] || c[axis] - FLow[axis] >= FSize[axis]) return NoSlot;
      return FlatIndex(c);
    }
    const std::uint64_t key = Key(c);
    const auto found = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    return found == FKeys.end() || *found != key ? NoSlot
                                                 : static_cast<std::size_t>(found - FKeys.begin());
  }

  double FReach;
  std::vector<TCube> FCubeOf;  // each atom's cube (finite atoms only)
  std::vector<bool> FFinite;
  bool FFlat = false;
  TCube FLow{}, FSize{};             // the box of cubes around the finite atoms
  std::vector<std::uint64_t> FKeys;  // the occupied cubes, sorted, when not flat
  std::vector<std::uint32_t> FStart;
  std::vector<int> FAtoms;
};

}  // namespace

void TMolecule::Clear() {
  Atoms.clear();
  Bonds.clear();
  Title.clear();
  FileName.clear();
}

TSAtom* TMolecule::AddAtom(std::string label, const TAtomIni* type, const TVector3& coords) {
  auto atom = std::make_unique<TSAtom>();
  atom->Label = std::move(label);
  atom->AtomType = type;
  atom->Coords.Assign(coords);
  Atoms.push_back(std::move(atom));
  return Atoms.back().get();
}

TSBond* TMolecule::AddBond(TSAtom* a, TSAtom* b) {
  auto bond = std::make_unique<TSBond>();
  bond->Atom1 = a;
  bond->Atom2 = b;
  Bonds.push_back(std::move(bond));
  TSBond* made = Bonds.back().get();
  a->Bonds.push_back(made);
  b->Bonds.push_back(made);
  return made;
}

TSBond* TMolecule::TryBond(TSAtom* a, TSAtom* b) {
  if (a == b) return nullptr;
  if (!WithinBondingDistance(*a, *b, Organiser->BondTolerance)) return nullptr;
  return AddBond(a, b);
}

void TMolecule::BuildBonds() {
  Bonds.clear();
  BondLimitHit = false;
  for (auto& atom : Atoms) atom->Bonds.clear();
  if (Atoms.size() < 2) return;

  const std::size_t count = Atoms.size();
  std::vector<TBondSite> sites(count);
  double largestRadius = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TSAtom& atom = *Atoms[i];
    sites[i] = {atom.Coords.x, atom.Coords.y, atom.Coords.z, BondRadiusOf(atom)};
    largestRadius = std::max(largestRadius, sites[i].Radius);
  }
  const double tolerance = Organiser->BondTolerance;
  const double reach = 2 * largestRadius + tolerance;
  // The bonds are found first, as pairs in the order in which they are made, and made
  // at the end, so that each atom's list is allocated once.
  std::vector<std::pair<int, int>> pairs;
  std::vector<std::size_t> degree(count, 0);
  // The pair (i, j), within bonding distance, taken when neither atom is full.
  const auto take = [&](int i, int j) {
    auto& di = degree[static_cast<std::size_t>(i)];
    auto& dj = degree[static_cast<std::size_t>(j)];
    if (di >= MaxBondsPerAtom || dj >= MaxBondsPerAtom) {
      BondLimitHit = true;
      return;
    }
    ++di;
    ++dj;
    pairs.emplace_back(i, j);
  };
  const auto within = [&](int i, int j) {
    return SitesWithinBondingDistance(sites[static_cast<std::size_t>(i)],
                                      sites[static_cast<std::size_t>(j)], tolerance);
  };
  const int atoms = static_cast<int>(count);
  // A reach that is not a positive finite length (a corrupt table) leaves the grid
  // nothing to go by: fall back to the plain scan of all pairs, as if all the atoms
  // lay in one cube.
  if (!(reach > 0 && std::isfinite(reach))) {
    if (count > MaxAtomsPerBondCube) {
      BondLimitHit = true;
      return;
    }
    for (int i = 0; i < atoms; ++i)
      for (int j = i + 1; j < atoms; ++j)
        if (within(i, j)) take(i, j);
  } else {
    const TBondGrid grid(Atoms, reach);
    if (grid.LargestCube() > MaxAtomsPerBondCube) {
      BondLimitHit = true;
      return;
    }
    if (grid.AllTouch()) {
      // A molecule within a few cubes: every pair of finite atoms is a candidate.
      for (int i = 0; i < atoms; ++i) {
        if (!grid.Finite(i)) continue;
        for (int j = i + 1; j < atoms; ++j)
          if (grid.Finite(j) && within(i, j)) take(i, j);
      }
    } else {
      // The candidates of atom i tested in any order; those within reach taken in
      // ascending order.
      std::vector<int> candidates, bonded;
      for (int i = 0; i < atoms; ++i) {
        grid.Neighbours(i, candidates);
        bonded.clear();
        for (int j : candidates)
          if (within(i, j)) bonded.push_back(j);
        std::sort(bonded.begin(), bonded.end());
        for (int j : bonded) take(i, j);
      }
    }
  }

  Bonds.reserve(pairs.size());
  for (std::size_t i = 0; i < count; ++i) Atoms[i]->Bonds.reserve(degree[i]);
  for (const auto& [i, j] : pairs)
    AddBond(Atoms[static_cast<std::size_t>(i)].get(), Atoms[static_cast<std::size_t>(j)].get());
}

namespace {

bool HasFiniteCoords(const TSAtom& atom) {
  const TVector3& p = atom.Coords;
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

}  // namespace

std::size_t TMolecule::DropAtomsWithoutFiniteCoords() {
  const auto bad = [](const std::unique_ptr<TSAtom>& atom) { return !HasFiniteCoords(*atom); };
  const std::size_t dropped =
      static_cast<std::size_t>(std::count_if(Atoms.begin(), Atoms.end(), bad));
  if (dropped == 0) return 0;
  // Their bonds go first, from the list and from the atoms at their other ends.
  const auto touchesBad = [](const std::unique_ptr<TSBond>& bond) {
    return !HasFiniteCoords(*bond->Atom1) || !HasFiniteCoords(*bond->Atom2);
  };
  for (const auto& bond : Bonds) {
    if (!touchesBad(bond)) continue;
    for (TSAtom* end : {bond->Atom1, bond->Atom2}) std::erase(end->Bonds, bond.get());
  }
  std::erase_if(Bonds, touchesBad);
  std::erase_if(Atoms, bad);
  FrontEnd().AddToMemo(MsgNonFiniteAtomsLeftOut + std::to_string(dropped) + ": " + FileName);
  return dropped;
}

void TMolecule::Centre() {
  // One atom at infinity would carry every other one there with the centroid.
  DropAtomsWithoutFiniteCoords();
  if (Atoms.empty()) return;
  TVector3 centroid;
  for (const auto& atom : Atoms) centroid.Add(atom->Coords);
  centroid.Divide(static_cast<double>(Atoms.size()));
  for (auto& atom : Atoms) atom->Coords.Subtract(centroid);
}

}  // namespace karven
