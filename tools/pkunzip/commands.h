// The two things pkunzip does, and the exit statuses they end with.
#pragma once

#include <cstdint>
#include <string>

namespace karven::pkunzip {

// Exit statuses. Anything but ExitOk is a failure of the tool or its surroundings; an
// archive that is no readable ZIP lists as one without members and is not a failure.
enum TExitStatus : int {
  ExitOk = 0,
  ExitMemberFailed = 1,  // a named member was refused, missing, or its data were bad
  ExitUsage = 2,
  ExitNoArchive = 3,    // the archive cannot be opened for reading
  ExitCannotWrite = 4,  // the list file or the target folder cannot be read or written
};

// Writes the names of the archive's members to `listFile`, one per line; members that
// must never be extracted are left out, each with a note on stderr.
TExitStatus ListArchive(const std::string& archive, const std::string& listFile);

// Extracts the members named in `listFile` into `folder`, recreating their folders below
// it and replacing what is there. A member that fails does not stop the others. Members
// that would unpack to `sizeLimit` bytes or more are refused.
TExitStatus ExtractMembers(const std::string& archive, const std::string& listFile,
                           const std::string& folder, std::uint64_t sizeLimit);

}  // namespace karven::pkunzip
