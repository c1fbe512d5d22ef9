// karven-cli structure, title, conindex-update and net over the connectivity index.
#include "cli/structure_commands.h"

#include <cstdio>
#include <string>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/output_format.h"
#include "cli/terminal_frontend.h"
#include "connectivity/conindex.h"
#include "connectivity/net.h"
#include "molecule/organiser.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "storage/ciffile.h"
#include "storage/stream.h"
#include "workspace/structure_search.h"
#include "workspace/workspace.h"

namespace karven {

namespace {

// Reads the settings and gives `index` the content of cindex.dat, building and saving
// it when the file is missing. Only that build extracts archive members and writes,
// so only then are the home and temporary folders made.
void OpenForSearch(TWorkspace& workspace, TConIndex& index, TOrganiser& organiser,
                   TConParts parts = TConParts::All, std::string_view titlesHolding = {}) {
  if (FileExists(workspace.ConIndexPath))
    ReadWorkspaceSettings(workspace);
  else
    PrepareWorkspace(workspace);
  organiser.ClearMolecules();
  try {
    OpenConIndex(workspace, index, *organiser.NewMolecule(), nullptr, parts, titlesHolding);
  } catch (const EFileCreateError& error) {
    // The index was built whole before its save failed: the search is done over it,
    // so the hits are printed and the command succeeds; only the next search pays for
    // building it again.
    if (error.Path() != workspace.ConIndexPath) throw;
    std::fprintf(stderr, "karven-cli: %s%s\n%s\n", MsgConIndexNotSaved,
                 workspace.ConIndexPath.c_str(), error.what());
  }
}

// Prints each hit as the result list's "File Name" text, from its cell record when the
// listed index files still hold one, otherwise from the connectivity record.
// In tsv and json each hit is its path and archive: a member's name and its archive's
// path, or a plain file's path and nothing.
int PrintHits(TWorkspace& workspace, const TConHits& hits, TOutputFormat format, bool nul) {
  TListing listing(format, nul, {"path", "archive"});
  // Cell and connectivity records both name a member and its archive the same way.
  const auto print = [&](const auto& record, const std::string& text) {
    if (listing.Text())
      listing.Line(text);
    else
      listing.Row({TField::Str(std::string(record.FileName)),
                   TField::Str(record.Zip ? record.Zip->FileName : std::string())});
  };
  TConHitSink sink;
  sink.AddHit = [&](const TCifFile& record) { print(record, HitFileName(record)); };
  sink.AddConHit = [&](const TConFile& record) { print(record, ConHitFileName(record)); };
  // Names come from the cell index, which is loaded only when there is a hit to name.
  if (!hits.empty()) ResolveConHits(workspace, hits, sink);
  listing.Finish();
  return TTerminalFrontEnd::Interrupted() ? ExitFailure : ExitSuccess;
}

void PrintHex(std::string_view bytes) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size() + 1);
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    text += Digits[value >> 4];
    text += Digits[value & 0x0f];
  }
  text += '\n';
  std::fputs(text.c_str(), stdout);
}

}  // namespace

int StructureCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {FormatOption}, {"--loose", NulFlag});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (args.Positional.size() != 1) return UsageError("structure takes one MOL file");
  TOutputFormat format = TOutputFormat::Text;
  bool nul = false;
  if (const std::string error = ReadOutputOptions(args, format, nul); !error.empty())
    return UsageError(error);
  const TStructureMatch match =
      args.HasFlag("--loose") ? TStructureMatch::Loose : TStructureMatch::Exact;
  // stdout holds the hits alone: the log lines of a first build go to stderr.
  TTerminalFrontEnd frontEnd(stderr, stderr);
  // The query first, so that a file that cannot be read ends the command before a
  // missing cindex.dat is built.
  std::vector<std::string> molText = LoadLines(args.Positional[0]);

  TWorkspace workspace;
  TOrganiser organiser(nullptr, ProgramFolder());
  TConIndex index;
  OpenForSearch(workspace, index, organiser);

  organiser.ClearMolecules();
  TMolecule& query = *organiser.NewMolecule();
  TConHits hits;
  SearchStructureText(index, query, molText, match, hits);
  // The hits are named from the cell index: its records take the nets' place in memory.
  index.DropNets();
  // A query without atoms matches nothing: no hits then would say nothing true.
  if (query.Atoms.empty()) {
    std::fprintf(stderr, "karven-cli: %s: no atom to search for (an MDL MOL file is expected)\n",
                 args.Positional[0].c_str());
    return ExitFailure;
  }
  return PrintHits(workspace, hits, format, nul);
}

int TitleCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {FormatOption}, {NulFlag});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (args.Positional.size() != 1) return UsageError("title takes one TEXT");
  TOutputFormat format = TOutputFormat::Text;
  bool nul = false;
  if (const std::string error = ReadOutputOptions(args, format, nul); !error.empty())
    return UsageError(error);
  TTerminalFrontEnd frontEnd(stderr, stderr);
  // The dialog's own warning; like a missing argument, nothing was searched.
  if (args.Positional[0].empty()) {
    FrontEnd().MessageBox(MsgEnterTitleText, "Warning", TMsgIcon::Warning, TMsgButtons::Ok);
    return ExitUsage;
  }

  TWorkspace workspace;
  TOrganiser organiser(nullptr, ProgramFolder());
  TConIndex index;
  // The title search needs no nets (they are checked as they are read, not kept), nor
  // the records whose titles do not hold the text, as the search compares them.
  OpenForSearch(workspace, index, organiser, TConParts::Texts, UpperCase(args.Positional[0]));
  TConHits hits;
  SearchTitleText(index, args.Positional[0], hits);
  return PrintHits(workspace, hits, format, nul);
}

int ConIndexUpdateCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {}, {"--classic", "--verbose"});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (!args.Positional.empty()) return UsageError("conindex-update takes no arguments");
  TWorkspace workspace;
  PrepareWorkspace(workspace);
  workspace.ReadOptions = ReadOptionsOf(args);
  TOrganiser organiser(nullptr, ProgramFolder());
  TConIndex index;
  // Saves what was done, also after Ctrl-C.
  if (!UpdateConIndex(workspace, index, *organiser.NewMolecule(), nullptr,
                      args.HasFlag("--verbose")) ||
      TTerminalFrontEnd::Interrupted())
    return ExitFailure;
  std::printf("count: %d\n", static_cast<int>(index.Count()));
  return ExitSuccess;
}

int NetCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {}, {});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (args.Positional.size() != 1) return UsageError("net takes one structure file");
  const std::string& path = args.Positional[0];
  // stdout holds the net alone: log lines and messages go to stderr.
  TTerminalFrontEnd frontEnd(stderr, stderr);
  TOrganiser organiser(nullptr, ProgramFolder());
  TMolecule* molecule = ReadForViewing(organiser, path);
  if (molecule == nullptr) return ExitFailure;
  TNet net;
  net.Build(*molecule);
  // Node numbers are stored in 16 bits: a larger net has no stored form, and the
  // index leaves such a structure out.
  if (net.NodeCount() > MaxNetNodes) {
    std::fprintf(stderr, "karven-cli: %s: %d atoms, more than the %d a stored net can hold\n",
                 path.c_str(), static_cast<int>(net.NodeCount()), static_cast<int>(MaxNetNodes));
    return ExitFailure;
  }

  TIniStream stream;
  net.Write(stream);
  PrintHex(stream.Bytes());
  for (std::size_t i = 0; i < net.Nodes.size(); ++i) {
    std::string neighbours;
    for (const std::uint32_t neighbour : net.Neighbours(net.Nodes[i])) {
      if (!neighbours.empty()) neighbours += ',';
      neighbours += std::to_string(neighbour);
    }
    std::printf("node\t%zu\t%u\t%s\n", i, static_cast<unsigned>(net.Nodes[i].Element),
                neighbours.c_str());
  }
  return ExitSuccess;
}

}  // namespace karven
