// The rules for member names: which names may become files below the target folder.
#pragma once

#include <string>
#include <string_view>

namespace karven::pkunzip {

// Why a member of this name must never be written or read, or "" when the name is safe.
// Names are split into segments at both '/' and '\', since archives made on Windows use
// either; a name is refused when it is empty, absolute ("/x", "\x", a drive "C:"), holds a
// ".." segment, or holds a control byte (which could forge a line of the list file).
std::string NameRefusal(std::string_view name);

// True for a folder entry ("48/"): it names no file, so it is neither listed nor extracted.
bool IsFolderEntry(std::string_view name);

// The name with every '\' turned into '/': the form in which names are compared.
std::string SlashedName(std::string_view name);

}  // namespace karven::pkunzip
