// The rules for member names.
#include "member_names.h"

#include <algorithm>

namespace karven::pkunzip {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasParentSegment(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string NameRefusal(std::string_view name) {
  if (name.empty()) return "empty name";
  if (IsSeparator(name[0])) return "absolute name";
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return "name with a drive";
  if (std::any_of(name.begin(), name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "name with a control character";
  if (HasParentSegment(name)) return "name with a '..' segment";
  return "";
}

bool IsFolderEntry(std::string_view name) { return !name.empty() && IsSeparator(name.back()); }

std::string SlashedName(std::string_view name) {
  std::string slashed(name);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  return slashed;
}

}  // namespace karven::pkunzip
