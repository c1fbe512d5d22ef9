// karven-cli: argument handling and the commands.
#include "cli/commands.h"

#include <cstdio>
#include <exception>

#include "cli/cell_commands.h"
#include "cli/command_support.h"
#include "cli/config_commands.h"
#include "cli/index_maintenance.h"
#include "cli/molecule_commands.h"
#include "cli/output_format.h"
#include "cli/structure_commands.h"
#include "cli/terminal_frontend.h"
#include "version.h"
#include "workspace/workspace.h"

namespace karven {

namespace {

const char* const HelpHead =
    "Usage: karven-cli COMMAND [ARGUMENT...]\n"
    "Searches and maintains the KARVEN indexes of crystal structures from the terminal.\n"
    "\n"
    "Commands:\n";

// One entry per command, as the overview lists it; `karven-cli COMMAND --help` shows
// the command's own entry and the notes it names.
struct THelpEntry {
  const char* Command;
  const char* Text;
  bool Formats;  // takes --format and -0
};
const THelpEntry HelpEntries[] = {
    {"info",
     "  info [SETTINGS] [--format F] [-0]\n"
     "                    print the home folder, the settings file, the index files,\n"
     "                    the search folders, and the record count and the time of\n"
     "                    the last update of index.dat; SETTINGS reads another\n"
     "                    cifs.ini. tsv and json give one key/value row per line\n",
     true},
    {"config",
     "  config [add-folder DIR | remove-folder DIR | add-index FILE |\n"
     "         remove-index FILE]\n"
     "                    print the settings file, its index files and search\n"
     "                    folders, or change one list as the Preferences dialog\n"
     "                    does and save cifs.ini: a folder is kept by the name\n"
     "                    given (made absolute), an index file by its real path;\n"
     "                    either must exist; the home folder's index.dat is always\n"
     "                    listed. A foreign or damaged cifs.ini is left as it is\n"
     "                    (exit status 1)\n",
     false},
    {"reduce",
     "  reduce A B C ALPHA BETA GAMMA [LATTICE] [--raw]\n"
     "                    print the cell and its Niggli reduced cell; LATTICE is one\n"
     "                    of P I R F A B C (default P); --raw prints the six Niggli\n"
     "                    values on one line, separated by tabs\n",
     false},
    {"cell",
     "  cell A B C ALPHA BETA GAMMA [--lattice L] [--deviation D] [--strict]\n"
     "       [--index FILE]... [--format F] [-0]\n"
     "                    list the structures whose cell matches, searching the\n"
     "                    listed index files, or the FILEs given instead; D is the\n"
     "                    relative deviation (default 0.01). Then the structures\n"
     "                    whose lattice fits in another setting, each line ending\n"
     "                    in a tab, 'setting' and the six values of that setting;\n"
     "                    --strict lists only the direct, cyclic and reduced matches\n",
     true},
    {"read-cell",
     "  read-cell [--classic] FILE... [--format F] [-0]\n"
     "                    print the cell and lattice code that FILE (.cif, .ins,\n"
     "                    .res) gives to the index, or 'rejected'\n",
     true},
    {"update",
     "  update [--limit MB] [--classic] [--res] [--tar]\n"
     "         (FOLDER... | --all-drives | --list)\n"
     "                    bring index.dat in line with the INS, CIF and ZIP files\n"
     "                    below each FOLDER, on every mounted disk, or below each\n"
     "                    search folder; files and archive members of MB\n"
     "                    megabytes (default 50) or more are left out; prints the\n"
     "                    changed files. A CIF that the line scanner rejects is\n"
     "                    read by a full CIF parser unless --classic; --res\n"
     "                    indexes .res files too, --tar reads .tar, .tar.gz, .tgz,\n"
     "                    .tar.bz2 and .tar.xz archives\n",
     false},
    {"clean",
     "  clean [--same-cells] [--dead-links]\n"
     "                    remove records whose cell repeats an earlier one's, and\n"
     "                    records of files that are gone; prints the count\n",
     false},
    {"clear", "  clear             remove every record from index.dat\n", false},
    {"atoms",
     "  atoms FILE        read FILE (.ins, .res, .cif, .mol) as the viewer does and\n"
     "                    print 'title', then one 'atom' line per atom (number,\n"
     "                    label, element, x y z in Angstrom after centring) and one\n"
     "                    'bond' line per bond (the two atom numbers), tab-separated\n",
     false},
    {"render",
     "  render FILE --png OUT [--size WxH]\n"
     "                    draw FILE as the molecule window shows it, turned to its\n"
     "                    mean plane, into the PNG picture OUT (default 459x287)\n",
     false},
    {"structure",
     "  structure QUERY.mol [--loose] [--format F] [-0]\n"
     "                    list the structures that hold the MDL MOL file QUERY.mol\n"
     "                    as a subgraph (same elements, every query bond a bond),\n"
     "                    searching cindex.dat (built from the listed index files\n"
     "                    when missing); --loose compares radial paths instead,\n"
     "                    which lets some other structures through and misses some.\n"
     "                    V2000 and V3000 tables are read; a V3000 atom list, query\n"
     "                    atom, R-group or template, or a query without atoms, is\n"
     "                    refused (exit status 1)\n",
     true},
    {"title",
     "  title TEXT [--format F] [-0]\n"
     "                    list the structures whose title holds TEXT, upper-cased\n",
     true},
    {"conindex-update",
     "  conindex-update [--classic] [--verbose]\n"
     "                    bring cindex.dat in line with the listed index files;\n"
     "                    prints the record count; --classic reads no CIF through\n"
     "                    the full parser where the line reader gives nothing.\n"
     "                    Files that could not be read before and have not changed\n"
     "                    are left out and counted; --verbose names them\n",
     false},
    {"net",
     "  net FILE          print the connectivity net that FILE (.ins, .res, .cif,\n"
     "                    .mol) gives: its stored form in hex, then one 'node' line\n"
     "                    per node (position, element code, neighbour positions\n"
     "                    separated by commas), tab-separated\n",
     false},
};

const char* const FormatHelp =
    "\n"
    "Output formats (--format F, F one of text tsv json; default text):\n"
    "  text              the lines described above; -0 ends each line with a NUL\n"
    "                    byte instead of a newline\n"
    "  tsv               a header line, then one tab-separated row per hit: path,\n"
    "                    archive (empty for a plain file; for a member of an\n"
    "                    archive, path holds the member's name), and for cell hits\n"
    "                    a b c alpha beta gamma, lattice (letter), niggli_a ...\n"
    "                    niggli_gamma, match (direct, cyclic, reduced or setting)\n"
    "                    and setting_a ... setting_gamma (setting matches only);\n"
    "                    read-cell gives path, archive, status (read, rejected or\n"
    "                    error), message, the six values and the lattice. In a\n"
    "                    field, backslash, tab, newline and carriage return are\n"
    "                    written \\\\ \\t \\n \\r; other bytes stay as they are\n"
    "  json              one array of objects with the same fields; a value that\n"
    "                    cannot be told is null. A text that is not valid UTF-8\n"
    "                    has each invalid byte shown as U+FFFD, and beside it a\n"
    "                    field of the same name with '_base64' appended that holds\n"
    "                    its exact bytes in base64 (RFC 4648); decode that one\n"
    "                    when it is there\n";

const char* const HelpTail =
    "\n"
    "Options:\n"
    "  -h, --help        show this help (after a command: that command's) and exit\n"
    "  --version         show the version and exit\n"
    "Options take their value as '--name VALUE' or '--name=VALUE'; '--' ends the\n"
    "options, and arguments that start with one '-' (negative numbers) are no\n"
    "options. A number argument must be a number with nothing after it; the\n"
    "decimal mark is '.' or ','.\n"
    "\n"
    "Files live in the home folder: $KARVEN_HOME when set, else the program folder\n"
    "of a portable copy (a file 'portable' beside the programs), else\n"
    "$XDG_DATA_HOME/karven (~/.local/share/karven).\n"
    "Exit status: 0 done, 1 failed or cancelled, 2 usage error.\n";

void PrintHelp() {
  std::fputs(HelpHead, stdout);
  for (const THelpEntry& entry : HelpEntries) std::fputs(entry.Text, stdout);
  std::fputs(FormatHelp, stdout);
  std::fputs(HelpTail, stdout);
}

// The help of one command; false for a name that is none.
bool PrintCommandHelp(const std::string& command) {
  for (const THelpEntry& entry : HelpEntries) {
    if (command != entry.Command) continue;
    // The entry's first line, without its indent, is the usage line.
    std::printf("Usage: karven-cli %s", entry.Text + 2);
    if (entry.Formats) std::fputs(FormatHelp, stdout);
    std::fputs(HelpTail, stdout);
    return true;
  }
  return false;
}

// Prints what start-up would read, without writing anything.
int InfoCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {FormatOption}, {NulFlag});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (args.Positional.size() > 1) return UsageError("info takes at most one settings file");
  TOutputFormat format = TOutputFormat::Text;
  bool nul = false;
  if (const std::string error = ReadOutputOptions(args, format, nul); !error.empty())
    return UsageError(error);
  TWorkspace workspace;
  if (args.Positional.size() == 1) workspace.SettingsPath = args.Positional[0];
  ReadWorkspaceSettings(workspace);
  // The summary is read first, so that its messages come before any output.
  const TIndexSummary summary = IndexSummary(workspace);
  TListing listing(format, nul, {"key", "value"});
  auto print = [&](const char* key, const TField& value) {
    if (listing.Text())
      listing.Line(std::string(key) + ": " + value.Value);
    else
      listing.Row({TField::Str(key), value});
  };
  print("home", TField::Str(workspace.HomeFolder));
  print("settings", TField::Str(workspace.SettingsPath));
  for (const std::string& file : workspace.IndexFiles) print("index", TField::Str(file));
  for (const std::string& folder : workspace.SearchFolders) print("folder", TField::Str(folder));
  // A count of 0 for a file that is there but cannot be read would be a lie.
  if (summary.Loaded == TIndexLoad::Unreadable) {
    listing.Finish();
    std::fprintf(stderr, "karven-cli: %s%s\n", MsgInfoIndexUnreadable, workspace.IndexPath.c_str());
    return ExitFailure;
  }
  print("count", TField::Int(summary.Count));
  print("updated", TField::Str(summary.Updated));
  return ExitSuccess;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    PrintHelp();
    return ExitSuccess;
  }
  if (command == "--version") {
    std::printf("karven-cli %s\n", KARVEN_VERSION);
    return ExitSuccess;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  // Help asked for anywhere among a command's options is given before anything runs.
  if (AsksForHelp(rest) && PrintCommandHelp(command)) return ExitSuccess;
  TTerminalFrontEnd frontEnd;
  // The files an earlier version kept beside the programs move to the home first; a
  // move that failed changed nothing, and no command may start on an empty home.
  if (const THomeMove move = TWorkspace().MoveOldHome(); move.Moved || move.Failed) {
    std::fprintf(stderr, "karven-cli: %s\n", move.Message.c_str());
    if (move.Failed) return ExitFailure;
  }
  try {
    if (command == "info") return InfoCommand(rest);
    if (command == "config") return ConfigCommand(rest);
    if (command == "reduce") return ReduceCommand(rest);
    if (command == "cell") return CellCommand(rest);
    if (command == "read-cell") return ReadCellCommand(rest);
    if (command == "update") return UpdateCommand(rest);
    if (command == "clean") return CleanCommand(rest);
    if (command == "clear") return ClearCommand(rest);
    if (command == "atoms") return AtomsCommand(rest);
    if (command == "render") return RenderCommand(rest);
    if (command == "structure") return StructureCommand(rest);
    if (command == "title") return TitleCommand(rest);
    if (command == "conindex-update") return ConIndexUpdateCommand(rest);
    if (command == "net") return NetCommand(rest);
  } catch (const std::exception& error) {
    frontEnd.MessageBox(error.what(), "Error", TMsgIcon::Error, TMsgButtons::Ok);
    return ExitFailure;
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace karven
