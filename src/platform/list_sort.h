// The quicksort of pointer lists whose comparisons may call near values equal.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace karven {

// Sorts `items` with `compare(a, b)`, an int below, at or above zero. This exact
// partition scheme is kept because callers depend on where it leaves items that
// compare equal (the drawing order of atoms of nearly equal depth, the order of nodes
// of equal degree). It stays inside the list for any comparison that is deterministic
// and calls an item equal to itself: each scan stops at the pivot or at an item an
// earlier swap put there for that purpose.
template <typename T, typename Compare>
void QuickSortList(std::vector<T>& items, Compare compare) {
  if (items.size() < 2) return;
  // Recurses into the smaller part and loops over the larger one, so that the depth
  // stays logarithmic; the parts are disjoint, so the result does not depend on it.
  struct TSorter {
    std::vector<T>& Items;
    Compare& Cmp;
    void Sort(std::ptrdiff_t left, std::ptrdiff_t right) {
      while (left < right) {
        std::ptrdiff_t i = left, j = right;
        const T pivot = Items[static_cast<std::size_t>(left + (right - left) / 2)];
        do {
          while (Cmp(Items[static_cast<std::size_t>(i)], pivot) < 0) ++i;
          while (Cmp(Items[static_cast<std::size_t>(j)], pivot) > 0) --j;
          if (i <= j) {
            std::swap(Items[static_cast<std::size_t>(i)], Items[static_cast<std::size_t>(j)]);
            ++i;
            --j;
          }
        } while (i <= j);
        if (j - left < right - i) {
          if (left < j) Sort(left, j);
          left = i;
        } else {
          if (i < right) Sort(i, right);
          right = j;
        }
      }
    }
  };
  TSorter{items, compare}.Sort(0, static_cast<std::ptrdiff_t>(items.size()) - 1);
}

}  // namespace karven
