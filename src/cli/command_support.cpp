// Shared pieces of the karven-cli commands.
#include "cli/command_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "molecule/organiser.h"
#include "molecule/read_structure.h"
#include "platform/text.h"
#include "workspace/workspace.h"

namespace karven {

int UsageError(const std::string& message) {
  std::fprintf(stderr, "karven-cli: %s\nTry 'karven-cli --help'.\n", message.c_str());
  return ExitUsage;
}

void ReadWorkspaceSettings(TWorkspace& workspace) {
  if (workspace.ReadSettings(false) != TSettingsRead::Foreign) workspace.EnsureIndexPathListed();
}

void PrepareWorkspace(TWorkspace& workspace) {
  ReadWorkspaceSettings(workspace);
  // A home folder that cannot be made shows itself as the save's error.
  std::error_code error;
  std::filesystem::create_directories(workspace.HomeFolder, error);
  workspace.SetUpTempFolder();
}

bool TCommandArgs::HasFlag(const std::string& name) const {
  return std::find(Flags.begin(), Flags.end(), name) != Flags.end();
}

std::string TCommandArgs::Option(const std::string& name, const std::string& fallback) const {
  std::string value = fallback;
  for (const auto& [option, given] : Options)
    if (option == name) value = given;
  return value;
}

std::vector<std::string> TCommandArgs::OptionValues(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [option, given] : Options)
    if (option == name) values.push_back(given);
  return values;
}

TCommandArgs ParseCommandArgs(const std::vector<std::string>& words,
                              const std::vector<std::string>& valueOptions,
                              const std::vector<std::string>& flags) {
  auto listed = [](const std::vector<std::string>& names, const std::string& word) {
    return std::find(names.begin(), names.end(), word) != names.end();
  };
  TCommandArgs args;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A short flag such as -0 counts only where the command lists it.
    if (!optionsEnded && word.size() == 2 && word[0] == '-' && listed(flags, word)) {
      args.Flags.push_back(word);
      continue;
    }
    if (optionsEnded || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      args.Positional.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (listed(flags, name)) {
      if (equals != std::string::npos) {
        args.Error = "option " + name + " takes no value";
        return args;
      }
      args.Flags.push_back(name);
    } else if (listed(valueOptions, name)) {
      if (equals != std::string::npos) {
        args.Options.emplace_back(name, word.substr(equals + 1));
      } else if (i + 1 == words.size()) {
        args.Error = "option " + word + " needs a value";
        return args;
      } else {
        args.Options.emplace_back(name, words[++i]);
      }
    } else {
      args.Error = "unknown option '" + name + "'";
      return args;
    }
  }
  return args;
}

bool AsksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "-h" || word == "--help") return true;
  }
  return false;
}

std::string NumberError(const std::string& what, const std::string& text, bool whole) {
  if (whole ? TypedWholeNumber(text).has_value() : TypedNumber(text).has_value()) return "";
  return what + ": '" + text + "' is not " + (whole ? "a whole number" : "a number");
}

TMolecule* ReadForViewing(TOrganiser& organiser, const std::string& path) {
  organiser.ClearMolecules();
  TMolecule* molecule = organiser.NewMolecule();
  if (ReadStructureFile(*molecule, path)) return molecule;
  std::fprintf(stderr,
               "karven-cli: %s: no structure reader for this extension (.ins .res .cif .mol)\n",
               path.c_str());
  return nullptr;
}

TReadOptions ReadOptionsOf(const TCommandArgs& args) {
  TReadOptions options;
  options.ThoroughCif = !args.HasFlag("--classic");
  options.IndexRes = args.HasFlag("--res");
  options.ReadTar = args.HasFlag("--tar");
  return options;
}

}  // namespace karven
