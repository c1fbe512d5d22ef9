// The list file: member names one per line, written by a listing, read by an extraction.
// Both open it without following a symlink, so a link planted at its path cannot send the
// names elsewhere or feed in names from elsewhere.
#pragma once

#include <string>
#include <vector>

namespace karven::pkunzip {

// A list file longer than this is not read: 2,000 names of a few hundred bytes each need
// well under a megabyte, and the names are held in memory.
constexpr size_t ListFileLimit = 64 * 1024 * 1024;  // bytes

// Writes `names` to `path`, each followed by LF, replacing what was there (a new file gets
// mode 0600). Returns "" or why it failed.
std::string WriteListFile(const std::string& path, const std::vector<std::string>& names);

// Reads the names of `path` into `names`: lines end in LF or CR LF; empty lines are
// skipped. Returns "" or why it failed.
std::string ReadListFile(const std::string& path, std::vector<std::string>& names);

}  // namespace karven::pkunzip
