// pkunzip: lists and extracts the members of ZIP and tar archives for KARVEN, which reads
// no archive format itself. This file reads the command line; the work is in list.cpp and
// extract.cpp.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive.h"
#include "commands.h"

namespace {

using namespace karven::pkunzip;

const char* const HelpText =
    "Usage: pkunzip ARCHIVE -@LISTFILE\n"
    "       pkunzip -e -d -o [--limit=BYTES] ARCHIVE @LISTFILE FOLDER\n"
    "Lists or extracts the members of a ZIP or tar archive for KARVEN. ARCHIVE is read\n"
    "as a tar archive when its name ends in .tar, .tgz, .tar.gz, .tar.bz2 or .tar.xz\n"
    "(in any letter case), otherwise as a ZIP archive.\n"
    "\n"
    "The first form writes the name of every member of ARCHIVE to LISTFILE, one per line,\n"
    "as stored in the archive. Folder entries are not listed. Members that are never\n"
    "extracted are left out with a note on stderr: absolute names (/x, \\x, C:x), names\n"
    "with a '..' segment or a control character, symbolic and hard links, entries that\n"
    "are no regular files (devices, fifos), and members larger than 1 GiB. A file that\n"
    "is no readable archive of its kind lists as one without members.\n"
    "\n"
    "The second form extracts the members named in LISTFILE (one per line, LF or CR LF,\n"
    "'/' separators; a stored '\\' matches '/') into FOLDER, recreating their folders below\n"
    "it and replacing files already there; each file gets the member's time. The same\n"
    "names are refused, nothing is written outside FOLDER, and no symbolic link inside\n"
    "FOLDER is followed. A member that fails leaves no file under its name, and the\n"
    "others are still extracted. With --limit, members of BYTES or more are refused.\n"
    "Members are written piece by piece, never held whole in memory.\n"
    "\n"
    "LISTFILE is never opened through a symbolic link.\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  a named member was refused, not in the archive, or its data were bad\n"
    "  2  usage error\n"
    "  3  ARCHIVE cannot be opened for reading (missing, no permission, not a file)\n"
    "  4  LISTFILE cannot be written or read, or FOLDER cannot be made or written\n"
    "     (when members failed as well, 4 wins)\n";

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Reads "--limit=BYTES" (BYTES a whole number of at least 1, at most MemberSizeLimit + 1).
bool SizeLimit(const std::string& arg, std::uint64_t& limit) {
  const std::string prefix = "--limit=";
  if (!StartsWith(arg, prefix)) return false;
  const std::string digits = arg.substr(prefix.size());
  if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  limit = std::min<std::uint64_t>(std::stoull(digits), MemberSizeLimit + 1);
  return limit > 0;
}

int Usage() {
  std::fputs("pkunzip: usage error; see pkunzip --help\n", stderr);
  return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(HelpText, stdout);
    return ExitOk;
  }
  if (args.size() == 2 && StartsWith(args[1], "-@")) return ListArchive(args[0], args[1].substr(2));
  if (args.size() == 6 && args[0] == "-e" && args[1] == "-d" && args[2] == "-o" &&
      StartsWith(args[4], "@"))
    return ExtractMembers(args[3], args[4].substr(1), args[5], MemberSizeLimit + 1);
  std::uint64_t limit = 0;
  if (args.size() == 7 && args[0] == "-e" && args[1] == "-d" && args[2] == "-o" &&
      SizeLimit(args[3], limit) && StartsWith(args[5], "@"))
    return ExtractMembers(args[4], args[5].substr(1), args[6], limit);
  return Usage();
}
