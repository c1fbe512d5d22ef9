// karven-cli: argument handling and the commands.
#include "cli/commands.h"

#include <cstdio>
#include <exception>

#include "cli/terminal_frontend.h"
#include "workspace/workspace.h"

namespace karven {

namespace {

const char* const HelpText =
    "Usage: karven-cli COMMAND [ARGUMENT...]\n"
    "Searches and maintains the KARVEN indexes of crystal structures from the terminal.\n"
    "\n"
    "Commands:\n"
    "  info [SETTINGS]   print the home folder, the settings file, the index files\n"
    "                    and the search folders; SETTINGS reads another cifs.ini\n"
    "\n"
    "Options:\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Files live in the home folder: $KARVEN_HOME when set, else the program folder\n"
    "when it is writable, else $XDG_DATA_HOME/karven.\n"
    "Exit status: 0 done, 1 failed or cancelled, 2 usage error.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "karven-cli: %s\nTry 'karven-cli --help'.\n", message.c_str());
  return ExitUsage;
}

// Prints what start-up would read, without writing anything: a foreign cifs.ini
// leaves both lists empty and the index path is not added.
int InfoCommand(const std::vector<std::string>& args) {
  if (args.size() > 1) return UsageError("info takes at most one settings file");
  TWorkspace workspace;
  if (args.size() == 1) workspace.SettingsPath = args[0];
  if (workspace.ReadSettings(false) != TSettingsRead::Foreign) workspace.EnsureIndexPathListed();
  std::printf("home: %s\n", workspace.HomeFolder.c_str());
  std::printf("settings: %s\n", workspace.SettingsPath.c_str());
  for (const std::string& file : workspace.IndexFiles) std::printf("index: %s\n", file.c_str());
  for (const std::string& folder : workspace.SearchFolders)
    std::printf("folder: %s\n", folder.c_str());
  return ExitSuccess;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::fputs(HelpText, stdout);
    return ExitSuccess;
  }
  if (command == "--version") {
    std::printf("karven-cli %s\n", KARVEN_VERSION);
    return ExitSuccess;
  }
  std::vector<std::string> rest(args.begin() + 1, args.end());
  TTerminalFrontEnd frontEnd;
  try {
    if (command == "info") return InfoCommand(rest);
  } catch (const std::exception& error) {
    frontEnd.MessageBox(error.what(), "Error", TMsgIcon::Error, TMsgButtons::Ok);
    return ExitFailure;
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace karven
