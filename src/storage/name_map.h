// Records looked up by name in a hash map, where a scan of their list would cost a
// pass per lookup.
#pragma once

#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace karven {

// The records of a list by their FileName; of several records with one name the
// first wins, as a scan of the list from its start would find it. The keys view the
// records' names, so a name must not change while the map lives.
template <typename TRecord>
class TNameMap {
 public:
  TNameMap() = default;
  template <typename TOwned>
  explicit TNameMap(const std::vector<std::unique_ptr<TOwned>>& list) {
    FMap.reserve(list.size());
    for (const auto& record : list) Add(record.get());
  }
  void Add(TRecord* record) { FMap.emplace(record->FileName, record); }
  TRecord* Find(std::string_view name) const {
    const auto found = FMap.find(name);
    return found == FMap.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string_view, TRecord*> FMap;
};

}  // namespace karven
