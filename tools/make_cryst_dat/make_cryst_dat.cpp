// make_cryst_dat: turns the readable element table (data/elements.txt) into the
// cryst.dat that the programs load, and refuses any line it cannot take exactly.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/stream.h"

namespace {

using namespace karven;

const char* const HelpText =
    "Usage: make_cryst_dat ELEMENTS.TXT CRYST.DAT\n"
    "Writes the element table CRYST.DAT from its text source.\n"
    "\n"
    "Each line of ELEMENTS.TXT that is neither blank nor a comment (first non-blank\n"
    "character '#') holds seven fields separated by blanks:\n"
    "  symbol name priority draw-radius bond-radius extra #RRGGBB\n"
    "A malformed line is reported with its number and nothing is written.\n"
    "\n"
    "Exit status: 0 done, 1 a malformed line or a file that cannot be read or written,\n"
    "2 usage error.\n";

// The element code of the connectivity nets is an entry's index in its low 8 bits, so
// more entries than this would give two elements one code.
constexpr std::size_t MaxEntries = 256;
// Radii outside this range (Angstrom) are typing errors, not chemistry.
constexpr double MaxRadius = 5.0;

// An entry of the table; its name goes into the entry's text.
using TEntry = karven::TAtomIni;

// A line that cannot be taken; the message names the line.
class EBadLine : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The whole field is a plain decimal number: StrToFloatPrefix would take "1.2x" as
// 1.2; a source file must not.
bool IsDecimalNumber(std::string_view field) {
  return !field.empty() && DecimalNumberLength(field) == field.size();
}

double ParseNumber(std::string_view field, const char* what, double min, double max) {
  if (!IsDecimalNumber(field)) {
    throw EBadLine(std::string(what) + " \"" + std::string(field) + "\" is not a number");
  }
  const double value = StrToFloatPrefix(field);
  // Also refuses the infinity of an overflowing exponent.
  if (!(value >= min && value <= max)) {
    throw EBadLine(std::string(what) + " " + std::string(field) + " is outside " +
                   FormatFixed(min, 2) + " ... " + FormatFixed(max, 2));
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" as the stored 0x00BBGGRR, red in the low byte.
std::uint32_t ParseColour(std::string_view field) {
  std::uint32_t rgb = 0;
  bool valid = field.size() == 7 && field[0] == '#';
  for (std::size_t i = 1; valid && i < field.size(); ++i) {
    const int digit = HexDigit(field[i]);
    valid = digit >= 0;
    rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
  }
  if (!valid) throw EBadLine("colour \"" + std::string(field) + "\" is not #RRGGBB");
  const std::uint32_t red = rgb >> 16 & 0xFF, green = rgb >> 8 & 0xFF, blue = rgb & 0xFF;
  return blue << 16 | green << 8 | red;
}

TEntry ParseEntry(std::string_view line) {
  const std::vector<std::string_view> fields = SplitFields(line);
  if (fields.size() != 7) {
    throw EBadLine(
        "expected 7 fields (symbol name priority draw-radius bond-radius extra "
        "colour), found " +
        std::to_string(fields.size()));
  }
  TEntry entry;
  const std::string_view symbol = fields[0];
  const bool symbolValid = (symbol.size() == 1 || symbol.size() == 2) && IsUpper(symbol[0]) &&
                           (symbol.size() == 1 || IsLower(symbol[1]));
  if (!symbolValid) {
    throw EBadLine("symbol \"" + std::string(symbol) +
                   "\" is not one or two letters with only the first upper case");
  }
  entry.Symbol = symbol;
  entry.Text = fields[1];
  entry.Priority = ParseNumber(fields[2], "priority", 0, 1000);
  entry.DrawRadius = ParseNumber(fields[3], "draw radius", 0, MaxRadius);
  entry.BondRadius = ParseNumber(fields[4], "bond radius", 0, MaxRadius);
  entry.Extra = ParseNumber(fields[5], "extra", 0, 1000);
  entry.Colour = ParseColour(fields[6]);
  return entry;
}

bool IsCommentOrBlank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i == line.size() || line[i] == '#';
}

std::vector<TEntry> ReadEntries(const std::string& path) {
  const std::vector<std::string> lines = LoadLines(path);
  std::vector<TEntry> entries;
  // FindElement ignores the case of letters, so symbols must differ in more than that.
  std::set<std::string> symbols;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (IsCommentOrBlank(lines[i])) continue;
    const std::string where = path + ":" + std::to_string(i + 1) + ": ";
    try {
      TEntry entry = ParseEntry(lines[i]);
      if (!symbols.insert(UpperCase(entry.Symbol)).second) {
        throw EBadLine("symbol " + entry.Symbol + " is already in the table");
      }
      if (entries.size() == MaxEntries) {
        throw EBadLine("more than " + std::to_string(MaxEntries) + " elements");
      }
      entries.push_back(std::move(entry));
    } catch (const EBadLine& error) {
      throw EBadLine(where + error.what() + "\n  " + lines[i]);
    }
  }
  if (entries.empty()) throw EBadLine(path + ": no elements");
  return entries;
}

void WriteTable(const std::vector<TEntry>& entries, const std::string& path) {
  TIniStream stream;
  stream.WriteString(ElementTableHeader);
  stream.WriteInt(ElementTableVersion);
  stream.WriteInt(static_cast<std::int32_t>(entries.size()));
  for (const TEntry& entry : entries) WriteElementEntry(stream, entry);
  stream.SaveToFile(path);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(HelpText, stdout);
    return 0;
  }
  if (args.size() != 2) {
    std::fputs(HelpText, stderr);
    return 2;
  }
  try {
    WriteTable(ReadEntries(args[0]), args[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_cryst_dat: %s\n", error.what());
    return 1;
  }
  return 0;
}
