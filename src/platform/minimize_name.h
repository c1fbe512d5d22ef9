// Shortening a path to a width, dropping its leading folders first.
#pragma once

#include <functional>
#include <string>

namespace karven {

// `path` shortened until `width(text)` fits `maxWidth`: the leading folders become
// "..." one by one ("/a/b/c/x.cif" -> "/.../b/c/x.cif" -> "/.../c/x.cif" -> "/.../x.cif"),
// then the root goes (".../x.cif"). The file name itself is never cut, so the result
// may still be too wide.
std::string MinimizeName(const std::string& path, int maxWidth,
                         const std::function<int(const std::string&)>& width);

}  // namespace karven
