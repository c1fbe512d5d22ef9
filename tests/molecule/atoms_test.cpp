#include "molecule/atoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "molecule/organiser.h"
#include "support/element_tables.h"
#include "support/recording_frontend.h"
#include "support/temp_env.h"

namespace karven {
namespace {

using test::TElementRow;

TVector3 Point(double x, double y, double z) {
  TVector3 p;
  p.x = x;
  p.y = y;
  p.z = z;
  return p;
}

class MoleculeTest : public ::testing::Test {
 protected:
  // X has the bond radius 0.7, Y 0.3.
  MoleculeTest() {
    test::WriteElementTable(Env.Root(), {{"X", 1, 0.3, 0.7}, {"Y", 2, 0.3, 0.3}});
    Organiser = std::make_unique<TOrganiser>(nullptr, Env.Root());
    Mol = Organiser->NewMolecule();
  }

  test::TRecordingFrontEnd Front;

  TSAtom* Add(double x, double y = 0, double z = 0, const char* symbol = "X") {
    return Mol->AddAtom(symbol, Organiser->FindElement(symbol), Point(x, y, z));
  }

  // The bonds as pairs of atom positions.
  static std::vector<std::pair<int, int>> PairsOf(const TMolecule& m,
                                                  const std::vector<TSBond*>& bonds) {
    std::vector<std::pair<int, int>> pairs;
    const auto position = [&m](const TSAtom* atom) {
      for (std::size_t i = 0; i < m.Atoms.size(); ++i)
        if (m.Atoms[i].get() == atom) return static_cast<int>(i);
      return -1;
    };
    for (const TSBond* bond : bonds)
      pairs.emplace_back(position(bond->Atom1), position(bond->Atom2));
    return pairs;
  }
  static std::vector<TSBond*> All(const TMolecule& m) {
    std::vector<TSBond*> bonds;
    for (const auto& bond : m.Bonds) bonds.push_back(bond.get());
    return bonds;
  }

  test::TTempEnvironment Env;
  std::unique_ptr<TOrganiser> Organiser;
  TMolecule* Mol;
};

using TPairs = std::vector<std::pair<int, int>>;

TEST_F(MoleculeTest, BuildBondsMakesBondsInTheOrderOfTheAtomPairs) {
  Add(0);
  Add(1);
  Add(0.5, 0.8);
  Mol->BuildBonds();
  EXPECT_EQ(PairsOf(*Mol, All(*Mol)), (TPairs{{0, 1}, {0, 2}, {1, 2}}));
  EXPECT_EQ(PairsOf(*Mol, Mol->Atoms[1]->Bonds), (TPairs{{0, 1}, {1, 2}}));
  EXPECT_EQ(PairsOf(*Mol, Mol->Atoms[2]->Bonds), (TPairs{{0, 2}, {1, 2}}));
  EXPECT_EQ(Mol->Bonds[0]->Tag, -1);

  // Rebuilding leaves no trace of the old bonds in any atom's list.
  Mol->Atoms[2]->Coords.SetY(50);
  Mol->BuildBonds();
  EXPECT_EQ(PairsOf(*Mol, All(*Mol)), (TPairs{{0, 1}}));
  EXPECT_EQ(Mol->Atoms[0]->Bonds.size(), 1u);
  EXPECT_TRUE(Mol->Atoms[2]->Bonds.empty());
}

TEST_F(MoleculeTest, TheDistanceCriterionIsStrictAndIgnoresCoincidentAtoms) {
  struct TCase {
    double distance;
    const char* other;
    bool bonded;
  };
  // Radii 0.7 + 0.7 + tolerance 0.5 = 1.9; 0.7 + 0.3 + 0.5 = 1.5.
  const TCase cases[] = {{1.89, "X", true},  {1.9, "X", false}, {1.91, "X", false},
                         {1.49, "Y", true},  {1.5, "Y", false}, {0.005, "X", false},
                         {0.011, "X", true}, {0, "X", false}};
  for (const TCase& c : cases) {
    Mol->Clear();
    TSAtom* a = Add(0);
    TSAtom* b = Add(c.distance, 0, 0, c.other);
    EXPECT_EQ(Mol->TryBond(a, b) != nullptr, c.bonded) << c.distance << " " << c.other;
    EXPECT_EQ(Mol->TryBond(a, a), nullptr);
  }
}

TEST_F(MoleculeTest, CentreMovesTheCentroidToTheOrigin) {
  Mol->Centre();  // nothing to move
  EXPECT_TRUE(Mol->Atoms.empty());
  Add(3, 4, 5);
  Mol->Centre();
  EXPECT_EQ(Mol->Atoms[0]->Coords.x, 0);
  EXPECT_EQ(Mol->Atoms[0]->Coords.z, 0);
  Add(2, 0, 0);
  Add(4, 0, 6, "Y");
  Mol->Centre();
  EXPECT_DOUBLE_EQ(Mol->Atoms[0]->Coords.x, -2);
  EXPECT_DOUBLE_EQ(Mol->Atoms[1]->Coords.x, 0);
  EXPECT_DOUBLE_EQ(Mol->Atoms[2]->Coords.z, 4);
}

TEST_F(MoleculeTest, ClearEmptiesEverythingAndTheMoleculeCanBeFilledAgain) {
  Add(0);
  Add(1);
  Mol->BuildBonds();
  Mol->Title = "T";
  Mol->FileName = "/x.res";
  Mol->Clear();
  EXPECT_TRUE(Mol->Atoms.empty());
  EXPECT_TRUE(Mol->Bonds.empty());
  EXPECT_EQ(Mol->Title, "");
  EXPECT_EQ(Mol->FileName, "");
  Add(0);
  Add(1.2);
  Mol->BuildBonds();
  EXPECT_EQ(Mol->Bonds.size(), 1u);
}

// The grid must find exactly the bonds, in exactly the order, of the scan of all pairs.
// The bonds the plain scan of all pairs (i, j), i < j, gives, in that order.
TPairs AllPairBonds(const TMolecule& m) {
  TPairs pairs;
  for (std::size_t i = 0; i < m.Atoms.size(); ++i)
    for (std::size_t j = i + 1; j < m.Atoms.size(); ++j) {
      const TSAtom& a = *m.Atoms[i];
      const TSAtom& b = *m.Atoms[j];
      const double d = a.Coords.DistanceTo(b.Coords);
      if (d >= 0.01 && d < a.AtomType->BondRadius + b.AtomType->BondRadius + 0.5)
        pairs.emplace_back(static_cast<int>(i), static_cast<int>(j));
    }
  return pairs;
}

TEST_F(MoleculeTest, BuildBondsAgreesWithTheScanOfAllPairs) {
  // The grid's cubes are 1.9 Å wide here. Clusters of atoms, each cluster a box of
  // `size` Å, their centres `spacing` Å apart along a diagonal: one dense box over many
  // cubes, a molecule within two cubes each way, a chain, clusters so far apart that the
  // cubes between them are not laid out, and clusters beyond the range of cube numbers.
  struct Layout {
    const char* name;
    int clusters, atomsPerCluster;
    double size, spacing;
  };
  const Layout layouts[] = {
      {"dense box", 1, 1500, 18, 0},
      {"within two cubes", 1, 12, 1.8, 0},
      {"chain", 600, 2, 0.6, 0.95},
      {"far clusters", 9, 150, 9, 5000},
      {"beyond the cube range", 3, 60, 7, 1e7},
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(-0.5, 0.5);
  for (const Layout& layout : layouts) {
    Mol->Atoms.clear();
    for (int c = 0; c < layout.clusters; ++c) {
      const double centre = (c - layout.clusters / 2) * layout.spacing;
      for (int k = 0; k < layout.atomsPerCluster; ++k)
        Add(centre + layout.size * unit(random), centre + layout.size * unit(random),
            centre + layout.size * unit(random), k % 3 ? "X" : "Y");
    }
    // Dense, but no atom reaches the bound of bonds per atom.
    Mol->BuildBonds();
    EXPECT_FALSE(Mol->BondLimitHit) << layout.name;
    const TPairs expected = AllPairBonds(*Mol);
    EXPECT_GT(expected.size(), Mol->Atoms.size() / 4) << layout.name;
    EXPECT_EQ(PairsOf(*Mol, All(*Mol)), expected) << layout.name;
  }
}

TEST_F(MoleculeTest, BondSearchBoundsStopHostileAtomLists) {
  // An atom with more bonding neighbours than any crystal has gets the first of them.
  Add(0);
  for (int k = 0; k < 30; ++k) Add(0.9 * std::cos(k * 0.21), 0.9 * std::sin(k * 0.21), 0.05 * k);
  Mol->BuildBonds();
  EXPECT_TRUE(Mol->BondLimitHit);
  EXPECT_EQ(Mol->Atoms[0]->Bonds.size(), MaxBondsPerAtom);
  for (const auto& atom : Mol->Atoms) EXPECT_LE(atom->Bonds.size(), MaxBondsPerAtom);

  // Atoms piled into one cube of the grid are not compared pair by pair: no bonds.
  Mol->Atoms.clear();
  for (std::size_t k = 0; k <= MaxAtomsPerBondCube; ++k) Add(0.001 * static_cast<double>(k % 7));
  Mol->BuildBonds();
  EXPECT_TRUE(Mol->BondLimitHit);
  EXPECT_TRUE(Mol->Bonds.empty());

  // A new search starts without the mark.
  Mol->Atoms.resize(2);
  Mol->Atoms[1]->Coords.SetX(1);
  Mol->BuildBonds();
  EXPECT_FALSE(Mol->BondLimitHit);
  EXPECT_EQ(Mol->Bonds.size(), 1u);
}

TEST_F(MoleculeTest, AtomsWithoutFiniteCoordinatesBondWithNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  Add(0);
  Add(inf);
  Add(std::nan(""), 0, 0);
  Add(1e308, 1e308, -1e308);
  Add(-1e308, 1e308, 1e308);
  Add(1);
  Mol->BuildBonds();
  EXPECT_EQ(PairsOf(*Mol, All(*Mol)), (TPairs{{0, 5}}));
  // The two atoms that are not finite go before the centring, and the log says so; the
  // centroid of the others overflows, which must not trap either.
  Mol->Centre();
  EXPECT_EQ(Mol->Atoms.size(), 4u);
  EXPECT_EQ(Mol->Bonds.size(), 1u);
  EXPECT_EQ(Front.Memo, std::vector<std::string>{std::string(MsgNonFiniteAtomsLeftOut) + "2: "});
}

}  // namespace
}  // namespace karven
