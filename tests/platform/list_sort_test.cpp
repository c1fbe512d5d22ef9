#include "platform/list_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace karven {
namespace {

struct TItem {
  char Name;
  double Key;
};

// Truncated differences: keys less than one apart compare as equal, as the drawing's
// depth comparison does.
int CompareKeys(const TItem* a, const TItem* b) {
  const double d = a->Key - b->Key;
  return std::isnan(d) ? 0 : static_cast<int>(std::clamp(d, -1e9, 1e9));
}

std::string Names(const std::vector<const TItem*>& items) {
  std::string names;
  for (const TItem* item : items) names += item->Name;
  return names;
}

TEST(QuickSortList, LeavesEqualItemsWhereThePartitionPutsThem) {
  // Worked by hand through the partition: the middle item is the first pivot, and
  // items equal to a pivot are swapped past each other.
  const TItem a{'a', 1}, b{'b', 0}, c{'c', 1}, d{'d', 0};
  std::vector<const TItem*> items = {&a, &b, &c, &d};
  QuickSortList(items, CompareKeys);
  EXPECT_EQ(Names(items), "dbac");

  // Keys less than one apart count as equal: the pivot f stops both scans at once,
  // so the outer two change places.
  const TItem e{'e', 0.9}, f{'f', 0.1}, g{'g', 0.5};
  std::vector<const TItem*> close = {&e, &f, &g};
  QuickSortList(close, CompareKeys);
  EXPECT_EQ(Names(close), "gfe");
}

TEST(QuickSortList, SortsAndStaysInsideTheListWhateverTheKeys) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> key(-50, 50);
  for (int round = 0; round < 60; ++round) {
    // Whole keys (with repeats) compare consistently and must come out in order. Keys
    // with fractions are not transitive under truncation, and NaN and infinite ones
    // not even consistent: then the list must still hold every item exactly once.
    const bool whole = round % 3 == 0;
    std::vector<TItem> storage(1 + round * 37);
    for (TItem& item : storage) item = {'x', whole ? std::floor(key(random) / 5) : key(random)};
    if (round % 3 == 1) storage.front().Key = std::nan("");
    if (round % 3 == 2) storage.back().Key = std::numeric_limits<double>::infinity();
    std::vector<const TItem*> items;
    for (const TItem& item : storage) items.push_back(&item);
    QuickSortList(items, CompareKeys);
    std::vector<const TItem*> held = items;
    std::sort(held.begin(), held.end());
    EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end()) << "round " << round;
    ASSERT_EQ(held.size(), storage.size());
    EXPECT_EQ(held.front(), &storage.front());
    EXPECT_EQ(held.back(), &storage.back());
    if (whole) {
      EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                                 [](const TItem* a, const TItem* b) { return a->Key < b->Key; }))
          << "round " << round;
    }
  }
  // A long list that is in order already, as the depths of a flat molecule often are.
  std::vector<TItem> sorted(200000);
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = {'s', double(i)};
  std::vector<const TItem*> items;
  for (const TItem& item : sorted) items.push_back(&item);
  QuickSortList(items, CompareKeys);
  EXPECT_EQ(items.front()->Key, 0);
  EXPECT_EQ(items.back()->Key, 199999);
}

}  // namespace
}  // namespace karven
