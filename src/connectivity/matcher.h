// The radial-path matcher: layering a net from a root, collecting its radial paths,
// and comparing a query's paths with a target's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "connectivity/net.h"

namespace karven {

// The largest number of radial paths worth comparing for one start node. A target
// start node with this many paths or more ends the comparison with "no", so that a
// large or highly connected structure costs a bounded time.
inline constexpr std::size_t PathLimit = 400;

// The working record of one layering: the radial paths from Root, outward.
//
// Paths lie one after another in one array. That works because collection only ever
// extends the path it made last: a path grows while the walk goes down its first
// branch, and every later branch starts a new path at the end.
struct TConInfo {
  void Clear() {
    FNodes.clear();
    FEnds.clear();
  }
  std::size_t PathCount() const { return FEnds.size(); }
  std::span<const std::uint32_t> Path(std::size_t i) const {
    const std::uint32_t start = i == 0 ? 0 : FEnds[i - 1];
    return {FNodes.data() + start, FEnds[i] - start};
  }

  // Building, for CollectPaths. A new path is empty, a branch holds the first
  // `length` entries of path `from`; both go at the end and return their index.
  std::size_t NewPath();
  std::size_t NewBranch(std::size_t from, std::size_t length);
  // Appends to the last path.
  void Extend(std::uint32_t node) {
    FNodes.push_back(node);
    ++FEnds.back();
  }

  std::int32_t MaxDepth = 0;         // deepest layer reached, or the limit of the paths
  std::int32_t Root = -1;            // position of the start node in its net; -1 for none
  std::vector<std::uint32_t> Queue;  // the layering's queue, kept to reuse its memory

 private:
  std::vector<std::uint32_t> FNodes;  // all paths' node positions, path after path
  std::vector<std::uint32_t> FEnds;   // where each path ends in FNodes
};

// Layers `net` breadth-first from `root` into the nodes' Depth (-1 where the walk
// does not reach) and sets info.MaxDepth to the deepest layer.
void MarkDepths(std::uint32_t root, TNet& net, TConInfo& info);

// Appends the radial paths from `node` outward to info. Called for a start node with
// no previous node (-1) and no path (NoPath).
inline constexpr std::size_t NoPath = static_cast<std::size_t>(-1);
void CollectPaths(const TNet& net, std::uint32_t node, std::int64_t previous, TConInfo& info,
                  std::size_t path);

// Do query node q and target node t agree: same element and layer, and q's
// neighbours paired one to one with t's by element and layer? Marks t's neighbours.
bool NodesMatch(const TNet& query, std::uint32_t q, TNet& target, std::uint32_t t);

// Makes `info` the prepared record of a query: root the last node (one of most
// neighbours), the query layered from it and its paths collected. Nothing for a net
// without nodes (Root stays -1).
void PrepareQuery(TNet& query, TConInfo& info);

}  // namespace karven
