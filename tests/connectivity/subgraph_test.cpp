// The exact substructure test: small nets that the radial-path test takes wrongly,
// agreement with a brute-force subgraph search on random and real nets, the step
// budget, the exact search of the index and the matched atoms of a molecule.
#include "connectivity/subgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "connectivity/conindex.h"
#include "connectivity/matcher.h"
#include "connectivity/test_nets.h"
#include "molecule/mol_reader.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "support/recording_frontend.h"
#include "support/shared_data.h"

namespace karven {
namespace {

namespace fs = std::filesystem;
using test::NetOf;
using test::RingBonds;
using test::TBondList;

bool Exact(const TNet& query, const TNet& target) {
  TSubgraphMatcher matcher(query);
  return matcher.Match(target) == TSubgraphFound::Yes;
}

bool Loose(TNet query, TNet target) {
  TConInfo info;
  PrepareQuery(query, info);
  return query.FoundIn(info, target);
}

// The bonds of both lists.
TBondList With(TBondList bonds, const TBondList& more) {
  bonds.insert(bonds.end(), more.begin(), more.end());
  return bonds;
}

// Two six-rings sharing the bond 0-1.
const TBondList Naphthalene = With(RingBonds(6), {{0, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 1}});
// A seven-ring and a five-ring sharing the bond 0-1: the same atoms and degrees.
const TBondList Azulene = With(RingBonds(7), {{0, 7}, {7, 8}, {8, 9}, {9, 1}});
// Two six-rings joined by a bond: twelve atoms of degrees 2 and 3.
const TBondList Biphenyl = With(With(RingBonds(6), RingBonds(6, 6)), {{0, 6}});
// A six-ring fused with a five-ring, a methyl on the five-ring: ten atoms, two of
// degree 3 side by side, as in naphthalene, and one more.
const TBondList MethylIndane = With(RingBonds(6), {{0, 6}, {6, 7}, {7, 8}, {8, 1}, {7, 9}});
// Bicyclo[2.2.1]heptane: a six-ring 0...5 with a one-atom bridge between 0 and 3.
const TBondList Norbornane = With(RingBonds(6), {{0, 6}, {6, 3}});

TBondList Chain(int atoms) {
  TBondList bonds;
  for (int i = 1; i < atoms; ++i) bonds.emplace_back(i - 1, i);
  return bonds;
}

TEST(SubgraphMatcher, RingsFusionsAndChainsThatShareRadialLayers) {
  const std::string c6(6, 'C'), c7(7, 'C'), c10(10, 'C'), c12(12, 'C');
  // N bonded to three C, one of which carries a chain of two more; then the same with
  // the chain's end bonded back, a ring that brings it a layer closer to the N.
  const TBondList branched = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {4, 5}};
  const TBondList closed = With(branched, {{5, 2}});
  struct TCase {
    const char* Name;
    TNet Query, Target;
    bool Expected;
  } cases[] = {
      {"naphthalene in itself", NetOf(c10, Naphthalene), NetOf(c10, Naphthalene), true},
      {"naphthalene not in azulene", NetOf(c10, Naphthalene), NetOf(c10, Azulene), false},
      {"naphthalene not in methylindane", NetOf(c10, Naphthalene), NetOf(c10, MethylIndane), false},
      {"naphthalene not in biphenyl", NetOf(c10, Naphthalene), NetOf(c12, Biphenyl), false},
      {"benzene in norbornane", NetOf(c6, RingBonds(6)), NetOf(c7, Norbornane), true},
      {"chain of six on a six-ring", NetOf(c6, Chain(6)), NetOf(c6, RingBonds(6)), true},
      {"six-ring not in a chain of six", NetOf(c6, RingBonds(6)), NetOf(c6, Chain(6)), false},
      {"chain of three on a three-ring", NetOf("CCC", Chain(3)), NetOf("CCC", RingBonds(3)), true},
      {"branched chain in the ring that closes it", NetOf("NCCCCC", branched),
       NetOf("NCCCCC", closed), true},
  };
  // The radial paths take some of these wrongly, each way: the cases are those where
  // a layer-by-layer comparison cannot tell.
  int looseTooMany = 0, looseTooFew = 0;
  for (TCase& c : cases) {
    EXPECT_EQ(Exact(c.Query, c.Target), c.Expected) << c.Name;
    const bool loose = Loose(c.Query, c.Target);
    looseTooMany += loose && !c.Expected;
    looseTooFew += !loose && c.Expected;
  }
  EXPECT_GT(looseTooMany, 0);
  EXPECT_GT(looseTooFew, 0);
}

TEST(SubgraphMatcher, HydrogensFragmentsSizesAndRepeatedBonds) {
  // Methanol with its hydrogen atoms: C 0, O 1, H 2-5.
  const TBondList methanol = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}};
  struct TCase {
    const char* Name;
    TNet Query, Target;
    bool Expected;
  } cases[] = {
      {"no hydrogens, target with them", NetOf("CO", {{0, 1}}), NetOf("COHHHH", methanol), true},
      {"hydrogens, target with them", NetOf("COH", {{0, 1}, {1, 2}}), NetOf("COHHHH", methanol),
       true},
      {"hydrogens, target without them", NetOf("COH", {{0, 1}, {1, 2}}), NetOf("COCCCC", {{0, 1}}),
       false},
      {"four hydrogens on a carbon with three", NetOf("CHHHH", {{0, 1}, {0, 2}, {0, 3}, {0, 4}}),
       NetOf("COHHHH", methanol), false},
      {"one atom, present", NetOf("S", {}), NetOf("CSO", Chain(3)), true},
      {"one atom, absent", NetOf("N", {}), NetOf("CSO", Chain(3)), false},
      // Every fragment is looked for, and on atoms of its own.
      {"two oxygens, the target has one", NetOf("OO", {}), NetOf("COC", Chain(3)), false},
      {"two oxygens, the target has two", NetOf("OO", {}), NetOf("OCO", Chain(3)), true},
      {"C-O and an N apart", NetOf("CON", {{0, 1}}), NetOf("NCCO", Chain(4)), true},
      {"C-O and an N apart, no N", NetOf("CON", {{0, 1}}), NetOf("CCCO", Chain(4)), false},
      // Counts and degrees allow it, but a star has no two bonds without a shared atom.
      {"two C-C bonds apart in a star", NetOf("CCCC", {{0, 1}, {2, 3}}),
       NetOf("CCCC", {{0, 1}, {0, 2}, {0, 3}}), false},
      {"two C-C bonds apart in a chain", NetOf("CCCC", {{0, 1}, {2, 3}}), NetOf("CCCC", Chain(4)),
       true},
      {"more atoms than the target", NetOf("CCC", Chain(3)), NetOf("CC", Chain(2)), false},
      {"empty query", NetOf("", {}), NetOf("C", {}), false},
      // A bond listed twice is one bond; a bond of an atom with itself is none.
      {"bond listed twice in the target", NetOf("CO", {{0, 1}}), NetOf("CO", {{0, 1}, {1, 0}}),
       true},
      {"bond listed twice in the query", NetOf("CO", {{0, 1}, {0, 1}}), NetOf("CO", {{0, 1}}),
       true},
      {"self-bonds are no bond", NetOf("CC", {{0, 1}}), NetOf("CC", {{0, 0}, {1, 1}}), false},
  };
  for (TCase& c : cases) EXPECT_EQ(Exact(c.Query, c.Target), c.Expected) << c.Name;
}

// A subgraph search that tries every structure node for every query node, in an order
// where each node after the first of its fragment has a neighbour before it: the plain
// definition, with nothing of the matcher's order, conditions or look-ahead.
class TBruteForce {
 public:
  TBruteForce(const TNet& query, const TNet& target) : FQuery(query), FTarget(target) {
    std::vector<bool> placed(query.Nodes.size(), false);
    for (std::uint32_t first = 0; first < query.Nodes.size(); ++first) {
      if (placed[first]) continue;
      placed[first] = true;
      FOrder.push_back(first);
      for (std::size_t head = FOrder.size() - 1; head < FOrder.size(); ++head)
        for (std::uint32_t n : query.Neighbours(FOrder[head]))
          if (!placed[n]) {
            placed[n] = true;
            FOrder.push_back(n);
          }
    }
    FMap.assign(query.Nodes.size(), -1);
    FTaken.assign(target.Nodes.size(), false);
  }

  bool Found() { return Place(0); }

 private:
  bool Bonded(std::uint32_t a, std::uint32_t b) const {
    const auto around = FTarget.Neighbours(a);
    return std::find(around.begin(), around.end(), b) != around.end();
  }
  bool Place(std::size_t k) {
    if (k == FOrder.size()) return true;
    const std::uint32_t q = FOrder[k];
    for (std::uint32_t t = 0; t < FTarget.Nodes.size(); ++t) {
      if (FTaken[t] || FTarget.Nodes[t].Element != FQuery.Nodes[q].Element) continue;
      bool keeps = true;
      for (std::uint32_t n : FQuery.Neighbours(q))
        if (n != q && FMap[n] >= 0 && !Bonded(t, static_cast<std::uint32_t>(FMap[n])))
          keeps = false;
      if (!keeps) continue;
      FTaken[t] = true;
      FMap[q] = static_cast<std::int64_t>(t);
      if (Place(k + 1)) return true;
      FTaken[t] = false;
      FMap[q] = -1;
    }
    return false;
  }

  const TNet& FQuery;
  const TNet& FTarget;
  std::vector<std::uint32_t> FOrder;
  std::vector<std::int64_t> FMap;
  std::vector<bool> FTaken;
};

// The query's map, when found, must be one to one, keep elements and take every bond
// to a bond.
void ExpectMapIsSubgraph(const TNet& query, const TNet& target,
                         const std::vector<std::uint32_t>& map) {
  ASSERT_EQ(map.size(), query.Nodes.size());
  std::vector<std::uint32_t> sorted = map;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "one to one";
  for (std::uint32_t q = 0; q < query.Nodes.size(); ++q) {
    EXPECT_EQ(query.Nodes[q].Element, target.Nodes[map[q]].Element);
    for (std::uint32_t n : query.Neighbours(q)) {
      if (n == q) continue;
      const auto around = target.Neighbours(map[q]);
      EXPECT_NE(std::find(around.begin(), around.end(), map[n]), around.end()) << "bond kept";
    }
  }
}

// The nodes a breadth-first walk from `start` meets first, `size` of them at most,
// with the bonds among them: a query that `net` surely holds.
TNet CutFragment(const TNet& net, std::uint32_t start, std::size_t size) {
  std::vector<std::uint32_t> order{start};
  std::vector<int> place(net.Nodes.size(), -1);
  place[start] = 0;
  for (std::size_t head = 0; head < order.size() && order.size() < size; ++head)
    for (std::uint32_t n : net.Neighbours(order[head]))
      if (place[n] < 0 && order.size() < size) {
        place[n] = static_cast<int>(order.size());
        order.push_back(n);
      }
  std::vector<int> codes;
  for (std::uint32_t node : order) codes.push_back(net.Nodes[node].Element);
  TBondList bonds;
  for (std::uint32_t node : order)
    for (std::uint32_t n : net.Neighbours(node))
      if (place[n] > place[node]) bonds.emplace_back(place[node], place[n]);
  test::TTestMolecule molecule(codes, bonds);
  TNet fragment;
  fragment.Build(molecule.Molecule);
  return fragment;
}

TEST(SubgraphMatcher, AgreesWithBruteForceOnRandomNets) {
  std::mt19937 random(20);
  const auto below = [&random](int n) { return static_cast<int>(random() % n); };
  int hits = 0;
  const int rounds = 3000;
  for (int round = 0; round < rounds; ++round) {
    // A sparse net of three elements with rings, the odd repeated bond and self-bond.
    const int atoms = 1 + below(30);
    std::string letters;
    for (int i = 0; i < atoms; ++i) letters += "CCCNO"[below(5)];
    TBondList bonds;
    for (int i = 1; i < atoms; ++i)
      if (below(8) > 0) bonds.emplace_back(below(i), i);
    for (int b = below(6); b > 0; --b) bonds.emplace_back(below(atoms), below(atoms));
    const TNet target = NetOf(letters, bonds);
    // Half the queries are cut from the target, with a bond taken out or added now and
    // then; the others are random nets of their own.
    TNet query;
    if (round % 2 == 0) {
      query = CutFragment(target, static_cast<std::uint32_t>(below(atoms)),
                          static_cast<std::size_t>(1 + below(10)));
    } else {
      const int size = 1 + below(7);
      std::string queryLetters;
      for (int i = 0; i < size; ++i) queryLetters += "CCCNO"[below(5)];
      TBondList queryBonds;
      for (int i = 1; i < size; ++i)
        if (below(6) > 0) queryBonds.emplace_back(below(i), i);
      if (size > 2 && below(3) == 0) queryBonds.emplace_back(0, size - 1);
      query = NetOf(queryLetters, queryBonds);
    }
    TSubgraphMatcher matcher(query);
    const TSubgraphFound found = matcher.Match(target);
    const bool expected = TBruteForce(query, target).Found();
    ASSERT_NE(found, TSubgraphFound::GaveUp) << "round " << round;
    EXPECT_EQ(found == TSubgraphFound::Yes, expected) << "round " << round;
    if (found == TSubgraphFound::Yes) ExpectMapIsSubgraph(query, target, matcher.Mapping());
    // A net whose nodes were set by hand has no element bits: its nodes decide.
    TNet handMade = target;
    handMade.ElementBits = 0;
    EXPECT_EQ(matcher.Match(handMade) == TSubgraphFound::Yes, expected) << "round " << round;
    hits += expected;
  }
  EXPECT_GT(hits, rounds / 5) << "the cases must hold hits as well as misses";
  EXPECT_LT(hits, rounds - rounds / 5);
}

// The nets of the shared data's CIF and SHELX files, as the index builds them.
std::vector<TNet> SharedNets(const std::string& data, TMolecule& molecule) {
  std::vector<TNet> nets;
  for (const std::string& path : test::SharedStructureFiles(data)) {
    const std::string extension = LowerCase(fs::path(path).extension().string());
    if (extension == ".mol") continue;
    if (ReadConStructure(path, path, molecule) != TConRead::Read) continue;
    nets.emplace_back().Build(molecule);
  }
  return nets;
}

TEST(SubgraphMatcher, AgreesWithBruteForceOnTheRealStructures) {
  KARVEN_REQUIRE_SHARED_DATA(data);
  test::TRecordingFrontEnd frontEnd;
  TOrganiser organiser(nullptr, ProgramFolder());
  TMolecule& molecule = *organiser.NewMolecule();
  const std::vector<TNet> nets = SharedNets(data, molecule);
  ASSERT_GT(nets.size(), 30u);

  // The queries: the shared MOL files, benzene and naphthalene of carbon, and
  // fragments of 4 to 12 atoms cut from every tenth structure, hydrogens and all.
  std::vector<TNet> queries;
  for (const std::string& path : test::SharedStructureFiles(data))
    if (LowerCase(fs::path(path).extension().string()) == ".mol") {
      std::vector<std::string> lines = LoadLines(path);
      ReadMolLines(molecule, lines);
      queries.emplace_back().Build(molecule);
    }
  const TAtomIni* carbon = organiser.FindElement("C");
  ASSERT_NE(carbon, nullptr);
  for (const TBondList& bonds : {RingBonds(6), Naphthalene}) {
    std::vector<int> codes(bonds.size() == 6 ? 6 : 10, carbon->Index);
    test::TTestMolecule ring(codes, bonds);
    queries.emplace_back().Build(ring.Molecule);
  }
  for (std::size_t i = 0; i < nets.size(); i += 10)
    if (!nets[i].Nodes.empty())
      queries.push_back(
          CutFragment(nets[i], static_cast<std::uint32_t>(nets[i].Nodes.size() / 2), 4 + i % 9));

  int hits = 0, pairs = 0;
  for (const TNet& query : queries) {
    TSubgraphMatcher matcher(query);
    for (const TNet& net : nets) {
      const TSubgraphFound found = matcher.Match(net);
      ASSERT_NE(found, TSubgraphFound::GaveUp);
      const bool expected = TBruteForce(query, net).Found();
      EXPECT_EQ(found == TSubgraphFound::Yes, expected)
          << "query " << &query - queries.data() << ", net " << &net - nets.data();
      hits += expected;
      ++pairs;
    }
  }
  EXPECT_GT(hits, static_cast<int>(queries.size())) << "every cut fragment has its structure";
  EXPECT_LT(hits, pairs / 2);
}

// A square grid of carbon atoms, `side` by `side`: bonds only between atoms of the two
// colours of a chess board, so that it holds no ring of odd size.
TNet CarbonGrid(int side) {
  TBondList bonds;
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column) {
      const int atom = row * side + column;
      if (column + 1 < side) bonds.emplace_back(atom, atom + 1);
      if (row + 1 < side) bonds.emplace_back(atom, atom + side);
    }
  return NetOf(std::string(static_cast<std::size_t>(side * side), 'C'), bonds);
}

TEST(SubgraphMatcher, GivesUpAfterItsStepBudget) {
  // An eleven-ring in a grid: every count and degree allows it, and only walking all
  // the grid's paths of eleven atoms shows that none closes.
  const TNet ring = NetOf(std::string(11, 'C'), RingBonds(11));
  const TNet grid = CarbonGrid(30);
  TSubgraphMatcher matcher(ring);
  EXPECT_EQ(matcher.Match(grid), TSubgraphFound::GaveUp);
  EXPECT_EQ(matcher.Steps(), SubgraphStepBudget + 1);
  // With the steps to finish it answers, and the matcher serves the next net as well.
  EXPECT_EQ(matcher.Match(CarbonGrid(5), 100'000'000), TSubgraphFound::No);
  const TNet ring12 = NetOf(std::string(12, 'C'), RingBonds(12));
  TSubgraphMatcher even(ring12);
  EXPECT_EQ(even.Match(grid), TSubgraphFound::Yes);
}

void AddRecord(TConIndex& index, const std::string& name, const TNet& net) {
  index.Add("", name, 0, net);
}

TEST(ConIndexSearchExact, ManyRecordsGiveTheHitsAndLinesOfATestOneByOne) {
  // Enough records to be tested on several threads, chunk by chunk: real nets and a
  // grid that runs out of steps for an odd ring, found as the matchers find them net
  // by net. Rings of carbons by the element table the real nets were built with.
  KARVEN_REQUIRE_SHARED_DATA(data);
  test::TRecordingFrontEnd frontEnd;
  TOrganiser organiser(nullptr, ProgramFolder());
  const auto carbon = static_cast<std::uint8_t>(organiser.FindElement("C")->Index);
  const auto carbons = [carbon](TNet net) {
    for (TNetNode& node : net.Nodes) node.Element = carbon;
    net.ElementBits = ElementBit(carbon);
    return net;
  };
  std::vector<TNet> pool = SharedNets(data, *organiser.NewMolecule());
  pool.push_back(carbons(CarbonGrid(30)));
  TConIndex index;
  std::vector<const TNet*> nets;
  for (std::size_t i = 0; nets.size() < 3 * pool.size(); ++i) {
    nets.push_back(&pool[i % pool.size()]);
    AddRecord(index, "/r" + std::to_string(i), *nets.back());
  }
  const auto names = [](const TConHits& hits) {
    std::vector<std::string> result;
    for (const TConFile* hit : hits) result.emplace_back(hit->FileName);
    return result;
  };
  for (const int ring : {6, 11}) {
    TNet query = carbons(NetOf(std::string(static_cast<std::size_t>(ring), 'C'), RingBonds(ring)));
    TConInfo info;
    PrepareQuery(query, info);
    TSubgraphMatcher matcher(query);
    std::vector<std::string> loose, exact, lines;
    for (std::size_t i = 0; i < nets.size(); ++i) {
      TNet target = *nets[i];
      if (query.FoundIn(info, target)) loose.push_back("/r" + std::to_string(i));
      const TSubgraphFound found = matcher.Match(*nets[i]);
      if (found == TSubgraphFound::Yes) exact.push_back("/r" + std::to_string(i));
      if (found == TSubgraphFound::GaveUp)
        lines.push_back(std::string(MsgExactGivenUp) + "/r" + std::to_string(i));
    }
    EXPECT_FALSE((ring == 6 ? exact : lines).empty()) << ring;
    frontEnd.Memo.clear();
    TConHits hits;
    index.SearchStructure(nullptr, query, true, hits);
    EXPECT_EQ(names(hits), loose) << ring;
    hits.clear();
    index.SearchStructureExact(query, true, hits);
    EXPECT_EQ(names(hits), exact) << ring;
    EXPECT_EQ(frontEnd.Memo, lines) << ring;
  }
}

TEST(ConIndexSearchExact, HitsInIndexOrderAndAStructureBeyondTheBudgetLoggedAsNoHit) {
  test::TRecordingFrontEnd frontEnd;
  const std::string c7(7, 'C'), c11(11, 'C');
  TConIndex index;
  AddRecord(index, "/norbornane.res", NetOf(c7, Norbornane));
  AddRecord(index, "/grid.cif", CarbonGrid(30));
  AddRecord(index, "/ring.ins", NetOf(c11, RingBonds(11)));
  AddRecord(index, "/chain.ins", NetOf(c11, Chain(11)));
  index.Zips.push_back(std::make_unique<TConZip>());
  TConZip& zip = *index.Zips.back();
  zip.FileName = "/set.zip";
  AddRecord(zip.Members, "in/ring.cif", NetOf(c11, RingBonds(11)));
  const TNet query = NetOf(c11, RingBonds(11));

  TConHits hits;
  index.SearchStructureExact(query, false, hits);
  std::vector<std::string> names;
  for (const TConFile* hit : hits) names.push_back(ConHitFileName(*hit));
  EXPECT_EQ(names, (std::vector<std::string>{"/ring.ins", "in/ring.cif{/set.zip}"}));
  EXPECT_EQ(frontEnd.Memo, (std::vector<std::string>{std::string(MsgExactGivenUp) + "/grid.cif"}));
  EXPECT_FALSE(frontEnd.ProgressCalls.empty()) << "the search shows its progress";

  // An empty query returns before any progress window.
  frontEnd.ProgressCalls.clear();
  hits.clear();
  index.SearchStructureExact(TNet{}, false, hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(frontEnd.ProgressCalls.empty());
}

TEST(MatchedAtoms, TheAtomsAndBondsTheQueryMapsTo) {
  // Methylcyclohexane, its atoms listed methyl first, so that net and atom order differ.
  // The ring closes with bond 6-1; the methyl's bond 0-1 is no bond of the query.
  test::TTestMolecule molecule(std::vector<int>(7, test::CodeOf('C')),
                               {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}});
  const TNet benzene = NetOf("CCCCCC", RingBonds(6));
  const TMatchedAtoms matched = MatchedAtoms(benzene, molecule.Molecule);
  std::vector<std::string> labels;
  for (const TSAtom* atom : matched.Atoms) labels.push_back(atom->Label);
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "A6"}));
  std::vector<TSBond*> ringBonds;
  for (std::size_t b = 1; b < molecule.Molecule.Bonds.size(); ++b)
    ringBonds.push_back(molecule.Molecule.Bonds[b].get());
  std::vector<TSBond*> bonds = matched.Bonds;
  std::sort(bonds.begin(), bonds.end());
  std::sort(ringBonds.begin(), ringBonds.end());
  EXPECT_EQ(bonds, ringBonds);

  // A molecule that does not hold the query gives nothing.
  const TMatchedAtoms none = MatchedAtoms(NetOf("CCCCCCCC", RingBonds(8)), molecule.Molecule);
  EXPECT_TRUE(none.Atoms.empty());
  EXPECT_TRUE(none.Bonds.empty());
}

}  // namespace
}  // namespace karven
