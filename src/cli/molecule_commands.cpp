#include "cli/molecule_commands.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/terminal_frontend.h"
#include "molecule/organiser.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace karven {

namespace {

// The picture of the molecule window as laid out, in pixels.
constexpr int DefaultWidth = 459, DefaultHeight = 287;
// The largest side of a rendered picture, so that a typing slip cannot ask for
// gigabytes.
constexpr int MaxSide = 16384;

// "WxH" with both sides from 1 to MaxSide.
bool ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto side = [](const std::string& digits, int& value) {
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = static_cast<int>(StrToIntPrefix(digits));
    return value >= 1 && value <= MaxSide;
  };
  return side(text.substr(0, x), width) && side(text.substr(x + 1), height);
}

}  // namespace

int AtomsCommand(const std::vector<std::string>& args) {
  const TCommandArgs parsed = ParseCommandArgs(args, {}, {});
  if (!parsed.Error.empty()) return UsageError(parsed.Error);
  if (parsed.Positional.size() != 1) return UsageError("atoms takes one structure file");
  // stdout holds the atoms alone: log lines and messages go to stderr.
  TTerminalFrontEnd frontEnd(stderr, stderr);
  TOrganiser organiser(nullptr, ProgramFolder());
  TMolecule* molecule = ReadForViewing(organiser, parsed.Positional[0]);
  if (molecule == nullptr) return ExitFailure;

  std::printf("title\t%s\n", molecule->Title.c_str());
  for (std::size_t i = 0; i < molecule->Atoms.size(); ++i) {
    TSAtom& atom = *molecule->Atoms[i];
    atom.Index = static_cast<int>(i);
    std::printf("atom\t%zu\t%s\t%s\t%.17g\t%.17g\t%.17g\n", i, atom.Label.c_str(),
                atom.AtomType ? atom.AtomType->Symbol.c_str() : "", atom.Coords.x, atom.Coords.y,
                atom.Coords.z);
  }
  for (const auto& bond : molecule->Bonds)
    std::printf("bond\t%d\t%d\n", bond->Atom1->Index, bond->Atom2->Index);
  return ExitSuccess;
}

int RenderCommand(const std::vector<std::string>& args) {
  const TCommandArgs parsed = ParseCommandArgs(args, {"--png", "--size"}, {});
  if (!parsed.Error.empty()) return UsageError(parsed.Error);
  if (parsed.Positional.size() != 1) return UsageError("render takes one structure file");
  const std::string out = parsed.Option("--png", "");
  if (out.empty()) return UsageError("render needs --png OUT");
  int width = DefaultWidth, height = DefaultHeight;
  const std::string size = parsed.Option("--size", "");
  if (!parsed.OptionValues("--size").empty() && !ParseSize(size, width, height))
    return UsageError("--size takes WIDTHxHEIGHT in pixels, each from 1 to 16384");

  // The picture is drawn by the program beside this one that links Qt's image code, so
  // that every other command starts without loading it. It takes this process over:
  // its output and exit status are the command's.
  const std::string helper = ProgramFolder() + RenderProgram;
  std::vector<std::string> words{helper, parsed.Positional[0], out, std::to_string(width),
                                 std::to_string(height)};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv(helper.c_str(), argv.data());
  std::fprintf(stderr, "karven-cli: cannot run %s: %s\n", helper.c_str(), std::strerror(errno));
  return ExitFailure;
}

}  // namespace karven
