// The radial-path matcher: layering, path collection and FoundIn on small nets whose
// answers can be worked out by hand.
#include "connectivity/matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "connectivity/test_nets.h"

namespace karven {
namespace {

using test::NetOf;
using test::RingBonds;
using test::TBondList;

bool Found(TNet query, TNet target) {
  TConInfo info;
  PrepareQuery(query, info);
  return query.FoundIn(info, target);
}

// A hub atom bonded to `leaves` atoms of the same element, then a separate pair.
TNet StarWithPair(int leaves) {
  std::string atoms(static_cast<std::size_t>(leaves) + 1, 'C');
  TBondList bonds;
  for (int i = 1; i <= leaves; ++i) bonds.emplace_back(0, i);
  atoms += "CC";
  bonds.emplace_back(leaves + 1, leaves + 2);
  return NetOf(atoms, bonds);
}

TEST(FoundIn, SmallQueries) {
  // N bonded to three C; one of them carries a chain of two more.
  const TBondList branched = {{0, 1}, {0, 2}, {0, 3}, {1, 4}, {4, 5}};
  TBondList shortcut = branched;
  shortcut.emplace_back(5, 2);  // closes a ring that brings the chain's end to layer 2
  struct TCase {
    const char* Name;
    TNet Query, Target;
    bool Expected;
  } cases[] = {
      {"one atom, present", NetOf("C", {}), NetOf("NCO", {{0, 1}, {1, 2}}), true},
      {"one atom, absent", NetOf("C", {}), NetOf("NOO", {{0, 1}, {1, 2}}), false},
      // The first atom of a two-atom query is its start node.
      {"A-B where the A has a B", NetOf("NO", {{0, 1}}), NetOf("NOC", {{0, 1}, {0, 2}}), true},
      {"A-B where no A has a B", NetOf("NO", {{0, 1}}), NetOf("NCO", {{0, 1}, {1, 2}}), false},
      {"more nodes than the target", NetOf("CCC", {{0, 1}, {1, 2}}), NetOf("CC", {{0, 1}}), false},
      {"no hydrogens, target with them", NetOf("CO", {{0, 1}}),
       NetOf("COHHHH", {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}}), true},
      {"hydrogens in the query, none in the target",
       NetOf("COHHHH", {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}}), NetOf("COCCCC", {{0, 1}}), false},
      // Only the fragment of the start node (the O-N pair) is looked for.
      {"two fragments", NetOf("NOSS", {{0, 1}, {2, 3}}), NetOf("NOCC", {{0, 1}, {2, 3}}), true},
      {"chain of three in a three-ring", NetOf("CCC", {{0, 1}, {1, 2}}), NetOf("CCC", RingBonds(3)),
       true},
      {"branched query in itself", NetOf("NCCCCC", branched), NetOf("NCCCCC", branched), true},
      // A subgraph, but the ring puts the chain's end one layer higher than in the query.
      {"ring shortcut changes the layers", NetOf("NCCCCC", branched), NetOf("NCCCCC", shortcut),
       false},
      {"phenyl in toluene", NetOf("CCCCCC", RingBonds(6)),
       NetOf("CCCCCCC",
             [] {
               TBondList bonds = RingBonds(6);
               bonds.emplace_back(0, 6);
               return bonds;
             }()),
       true},
      {"phenyl not in cyclopentane", NetOf("CCCCCC", RingBonds(6)), NetOf("CCCCCC", RingBonds(5)),
       false},
      // The hub, tried first, has 399 or 400 paths; the pair alone would match.
      {"399 paths at the first start node", NetOf("CC", {{0, 1}}), StarWithPair(399), true},
      {"400 paths at the first start node", NetOf("CC", {{0, 1}}), StarWithPair(400), false},
      {"a query with 400 paths of its own", StarWithPair(400), StarWithPair(400), false},
      {"empty query", NetOf("", {}), NetOf("C", {}), false},
      // Paths a thousand layers deep.
      {"chain of 1000 in itself",
       NetOf(std::string(1000, 'C'),
             [] {
               TBondList bonds;
               for (int i = 1; i < 1000; ++i) bonds.emplace_back(i - 1, i);
               return bonds;
             }()),
       NetOf(std::string(1000, 'C'),
             [] {
               TBondList bonds;
               for (int i = 1; i < 1000; ++i) bonds.emplace_back(i - 1, i);
               return bonds;
             }()),
       true},
  };
  for (TCase& c : cases)
    EXPECT_EQ(Found(std::move(c.Query), std::move(c.Target)), c.Expected) << c.Name;
}

// The paths as element letters from the root outward, sorted.
std::vector<std::string> PathsAsText(const TNet& net, const TConInfo& info) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < info.PathCount(); ++i) {
    std::string text;
    for (std::uint32_t node : info.Path(i)) text += "HCNO"[net.Nodes[node].Element];
    paths.push_back(text);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::uint32_t NodeOfElement(const TNet& net, int code) {
  for (std::uint32_t i = 0; i < net.Nodes.size(); ++i)
    if (net.Nodes[i].Element == code) return i;
  return 0;
}

TEST(CollectPaths, MethylcyclopropaneFromItsPlainRingAtom) {
  // C is the plain ring atom, N the substituted one, O the third ring atom, H the methyl.
  for (const TBondList& bonds :
       {TBondList{{0, 1}, {1, 2}, {2, 0}, {1, 3}}, TBondList{{1, 3}, {2, 0}, {1, 2}, {0, 1}}}) {
    TNet net = NetOf("CNOH", bonds);
    TConInfo info;
    const std::uint32_t start = NodeOfElement(net, 1);
    MarkDepths(start, net, info);
    EXPECT_EQ(info.MaxDepth, 2);
    CollectPaths(net, start, -1, info, NoPath);
    EXPECT_EQ(PathsAsText(net, info), (std::vector<std::string>{"CN", "CNH", "CO"}));
  }
}

TEST(CollectPaths, ThreeRingAndChainGiveTwoPathsEach) {
  TNet ring = NetOf("CCC", RingBonds(3));
  TConInfo info;
  PrepareQuery(ring, info);
  EXPECT_EQ(PathsAsText(ring, info), (std::vector<std::string>{"CC", "CC"}));
  TNet chain = NetOf("CCC", {{0, 1}, {1, 2}});
  PrepareQuery(chain, info);
  EXPECT_EQ(info.Root, 2);
  EXPECT_EQ(chain.Nodes[2].Count, 2u) << "the start node is the middle atom";
  EXPECT_EQ(PathsAsText(chain, info), (std::vector<std::string>{"CC", "CC"}));
}

TEST(CollectPaths, StopsExtendingPastThePathLimit) {
  // Every neighbour of the hub still starts a branch, but once more than 400 paths
  // exist the branches hold only the walk up to the hub.
  TNet star = StarWithPair(1000);
  TConInfo info;
  PrepareQuery(star, info);
  ASSERT_EQ(info.PathCount(), 1000u);
  EXPECT_EQ(info.Path(PathLimit - 1).size(), 2u);
  EXPECT_EQ(info.Path(PathLimit).size(), 1u);
  EXPECT_EQ(info.Path(999).size(), 1u);
}

TEST(MarkDepths, LayersOnlyWhatTheRootReaches) {
  TNet net = NetOf("CNOS", {{0, 1}, {1, 2}});
  TConInfo info;
  const std::uint32_t end = NodeOfElement(net, 1);  // the C at one end
  MarkDepths(end, net, info);
  std::vector<int> depths;
  for (const TNetNode& node : net.Nodes) depths.push_back(node.Depth);
  std::sort(depths.begin(), depths.end());
  EXPECT_EQ(depths, (std::vector<int>{-1, 0, 1, 2}));
  EXPECT_EQ(info.MaxDepth, 2);
}

// FoundIn as the algorithm reads, step by step, with the full layering of the target
// for every start node: the matcher's shortcuts must give the same answers.
bool FoundInStepByStep(const TNet& query, const TConInfo& info, TNet& target) {
  if (query.Nodes.empty() || query.Nodes.size() > target.Nodes.size()) return false;
  const auto root = static_cast<std::uint32_t>(info.Root);
  TConInfo work;
  for (std::size_t p = target.Nodes.size(); p-- > 0;) {
    const auto candidate = static_cast<std::uint32_t>(p);
    if (target.Nodes[p].Count < query.Nodes[root].Count) return false;
    if (target.Nodes[p].Element != query.Nodes[root].Element) continue;
    MarkDepths(candidate, target, work);
    if (!NodesMatch(query, root, target, candidate)) continue;
    if (info.MaxDepth > work.MaxDepth) continue;
    work.MaxDepth = info.MaxDepth;
    work.Clear();
    CollectPaths(target, candidate, -1, work, NoPath);
    if (work.PathCount() >= PathLimit) return false;
    if (info.PathCount() > work.PathCount()) continue;
    bool all = true;
    for (std::size_t i = 0; i < info.PathCount() && all; ++i) {
      bool found = false;
      for (std::size_t j = 0; j < work.PathCount() && !found; ++j) {
        const auto q = info.Path(i), t = work.Path(j);
        found = t.size() >= q.size();
        for (std::size_t k = 0; k < q.size() && found; ++k)
          found = NodesMatch(query, q[k], target, t[k]);
      }
      all = found;
    }
    if (all) return true;
  }
  return false;
}

TEST(FoundIn, AgreesWithTheFullLayeringOnRandomNets) {
  std::mt19937 random(11);
  const auto below = [&random](int n) { return static_cast<int>(random() % n); };
  int hits = 0, rounds = 0;
  for (; rounds < 4000; ++rounds) {
    // A sparse molecule of three elements with rings and the odd self-bond; every
    // tenth carries a hub of hundreds of leaves, near the path limit.
    const int atoms = 1 + below(40);
    std::string letters;
    for (int i = 0; i < atoms; ++i) letters += "CCCNO"[below(5)];
    TBondList bonds;
    for (int i = 1; i < atoms; ++i) bonds.emplace_back(below(i), i);
    for (int b = below(8); b > 0; --b) bonds.emplace_back(below(atoms), below(atoms));
    if (rounds % 10 == 0)
      for (int leaf = 300 + below(200); leaf > 0; --leaf) {
        bonds.emplace_back(0, static_cast<int>(letters.size()));
        letters += 'N';
      }
    // The query: the atoms a walk from one atom meets first, with their bonds, so that
    // most queries are found and their path counts decide.
    std::vector<int> order{below(atoms)}, place(letters.size(), -1);
    place[static_cast<std::size_t>(order[0])] = 0;
    const int size = 1 + below(12);
    for (std::size_t head = 0; head < order.size() && static_cast<int>(order.size()) < size; ++head)
      for (const auto& [a, b] : bonds)
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
          if (from == order[head] && place[static_cast<std::size_t>(to)] < 0 &&
              static_cast<int>(order.size()) < size) {
            place[static_cast<std::size_t>(to)] = static_cast<int>(order.size());
            order.push_back(to);
          }
    std::string queryLetters;
    for (int atom : order) queryLetters += letters[static_cast<std::size_t>(atom)];
    TBondList queryBonds;
    for (const auto& [a, b] : bonds)
      if (place[static_cast<std::size_t>(a)] >= 0 && place[static_cast<std::size_t>(b)] >= 0)
        queryBonds.emplace_back(place[static_cast<std::size_t>(a)],
                                place[static_cast<std::size_t>(b)]);

    TNet query = NetOf(queryLetters, queryBonds);
    TNet target = NetOf(letters, bonds);
    TConInfo info;
    PrepareQuery(query, info);
    TNet copy = target;
    const bool expected = FoundInStepByStep(query, info, copy);
    EXPECT_EQ(query.FoundIn(info, target), expected) << "round " << rounds;
    hits += expected;
  }
  EXPECT_GT(hits, rounds / 10) << "the cases must hold hits as well as misses";
  EXPECT_LT(hits, rounds - rounds / 10);
}

}  // namespace
}  // namespace karven
