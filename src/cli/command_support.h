// What every karven-cli command shares: usage errors, the settings and the options.
#pragma once

#include <string>
#include <vector>

#include "indexing/read_options.h"

namespace karven {

class TMolecule;
class TOrganiser;
class TWorkspace;

// Prints "karven-cli: MESSAGE" and the hint to --help on stderr; returns ExitUsage.
int UsageError(const std::string& message);

// Reads the home folder's cifs.ini as start-up would, without writing anything: a
// foreign file leaves both lists empty and the index path is not added.
void ReadWorkspaceSettings(TWorkspace& workspace);

// The workspace of a command that may write: settings read, the home and temporary
// folders made when missing.
void PrepareWorkspace(TWorkspace& workspace);

// Empties the organiser and reads `path` into a new molecule of it with the viewer's
// reader for its extension. Nullptr, after saying so on stderr, for an extension that
// has no reader; load errors escape.
TMolecule* ReadForViewing(TOrganiser& organiser, const std::string& path);

// The words of a command split into positional arguments and options, as GNU tools
// take them: "--name value" or "--name=value"; flags are options without a value.
// Only "--" starts an option, so that negative numbers stay arguments, but for the
// short flags a command lists (-0); a lone "--" ends the options. Unknown options are usage errors.
struct TCommandArgs {
  std::vector<std::string> Positional;
  std::vector<std::pair<std::string, std::string>> Options;  // in command-line order
  std::vector<std::string> Flags;
  std::string Error;  // set when the words do not parse

  bool HasFlag(const std::string& name) const;
  // The last value given for `name`, or `fallback`.
  std::string Option(const std::string& name, const std::string& fallback) const;
  std::vector<std::string> OptionValues(const std::string& name) const;
};
TCommandArgs ParseCommandArgs(const std::vector<std::string>& words,
                              const std::vector<std::string>& valueOptions,
                              const std::vector<std::string>& flags);

// The reading options that the flags --classic, --res and --tar ask for; the others are
// at their defaults (the thorough CIF reading on, .res files and tar archives left out).
TReadOptions ReadOptionsOf(const TCommandArgs& args);

// True when `text` is "-h" or "--help" among the options of `words` (before "--"):
// the command's help is asked for.
bool AsksForHelp(const std::vector<std::string>& words);

// The usage error for a number argument, or "" when `text` is one as the window's
// fields take it (TypedNumber; with `whole`, TypedWholeNumber). `what` names the argument.
std::string NumberError(const std::string& what, const std::string& text, bool whole = false);

}  // namespace karven
