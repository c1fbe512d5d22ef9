// karven-cli reduce, cell and read-cell over the cell engine and the cell index.
#include "cli/cell_commands.h"

#include <array>
#include <cstdio>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "cli/output_format.h"
#include "cli/terminal_frontend.h"
#include "geometry/niggli.h"
#include "indexing/ins.h"
#include "indexing/records.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "workspace/cell_search.h"
#include "workspace/workspace.h"

namespace karven {

namespace {

// The six cell arguments and a lattice letter as the window's query reads them.
// Returns ExitSuccess, or the status of the usage error it printed.
int ReadQueryArgs(const std::vector<std::string>& positional, const std::string& lattice,
                  TCell& query) {
  // The names serve only the error text, so their order has to follow the positional arguments.
  // The loop reads `positional[0]` to `positional[5]` without looking at the size; both callers
  // check the count first.
  static const char* const names[6] = {"A", "B", "C", "ALPHA", "BETA", "GAMMA"};
  std::array<std::string, 6> fields;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    fields[k] = positional[k];
    // An empty field is the query's own error, said as the window says it.
    if (const std::string error = NumberError(std::string("argument ") + names[k], fields[k]);
        !fields[k].empty() && !error.empty())
      return UsageError(error);
  }
  // The query is filled here, from the texts rather than from numbers parsed above. The loop let
  // an empty field through so that it ends in `EmptyField`, with the window's message, instead of
  // a usage error naming the argument.
  switch (ReadCellQuery(fields, lattice, query)) {
    case TQueryRead::EmptyField:
      ShowErrorNoIcon(MsgFillAllFields);
      return ExitUsage;
    case TQueryRead::UnknownLattice:
      return UsageError("unknown lattice '" + lattice + "' (one of P I R F A B C)");
    case TQueryRead::NotANumber:  // each field was checked above
      return ExitUsage;
    case TQueryRead::Read:
      break;
  }
  return ExitSuccess;
}

// The lattice letter of a code, or the code itself where it is none of 1 ... 7.
std::string LatticeText(int code) {
  // The range test has to come before the subscript: code 3 reads `LatticeLetters[2]`, while 0, 8
  // or a negative code would index outside the letters and is printed as its number instead.
  return code >= 1 && code <= 7 ? std::string(1, LatticeLetters[code - 1]) : std::to_string(code);
}

// The order is a contract with `CellRow`, which pushes its fields by position: 2 for the place, 6
// for the cell, 1 lattice, 6 Niggli values, 1 match and 6 for the setting, 22 in all. A column
// added, dropped or moved here needs the same change there.
const std::vector<std::string> CellColumns = {"path",
                                              "archive",
                                              "a",
                                              "b",
                                              "c",
                                              "alpha",
                                              "beta",
                                              "gamma",
                                              "lattice",
                                              "niggli_a",
                                              "niggli_b",
                                              "niggli_c",
                                              "niggli_alpha",
                                              "niggli_beta",
                                              "niggli_gamma",
                                              "match",
                                              "setting_a",
                                              "setting_b",
                                              "setting_c",
                                              "setting_alpha",
                                              "setting_beta",
                                              "setting_gamma"};

// `None` gives an empty match field. The word "setting" in that column does not come from here:
// `CellCommand` passes it itself for the records matched in another setting.
const char* MatchName(TCellMatchKind kind) {
  switch (kind) {
    case TCellMatchKind::Direct:
      return "direct";
    case TCellMatchKind::Cyclic:
      return "cyclic";
    case TCellMatchKind::Reduced:
      return "reduced";
    case TCellMatchKind::None:
      break;
  }
  return "";
}

// The path and archive fields of a record: a member's name and its archive's path,
// or a plain file's path and nothing.
std::vector<TField> PlaceFields(const TCifFile& record) {
  // A plain file gets an empty string for its archive rather than one field fewer, so that the
  // fields after it stay under their columns.
  return {TField::Str(record.FileName),
          TField::Str(record.Zip ? record.Zip->FileName : std::string())};
}

// A row of CellColumns; `setting` the six values of a setting match, or nullptr.
std::vector<TField> CellRow(const TCifFile& record, const char* match, const double* setting) {
  const TCell& cell = record.Cell;
  std::vector<TField> row = PlaceFields(record);
  for (double value : {cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma})
    row.push_back(TField::Num(value));
  row.push_back(TField::Str(LatticeText(cell.lattice)));
  for (double value : {cell.na, cell.nb, cell.nc, cell.nalpha, cell.nbeta, cell.ngamma})
    row.push_back(TField::Num(value));
  row.push_back(TField::Str(match));
  // All six setting fields are pushed even without a setting, as `None`, which keeps the row at 22
  // fields.
  for (int k = 0; k < 6; ++k) row.push_back(setting ? TField::Num(setting[k]) : TField::None());
  return row;
}

// `PrintReadCell` and `ReadCellFailure` both fill these 11 columns by position, so the three have
// to change together.
const std::vector<std::string> ReadCellColumns = {
    "path", "archive", "status", "message", "a", "b", "c", "alpha", "beta", "gamma", "lattice"};

// A row of ReadCellColumns for a file that gave no cell.
std::vector<TField> ReadCellFailure(const std::string& file, const char* status,
                                    const std::string& message) {
  std::vector<TField> row = {TField::Str(file), TField::Str(""), TField::Str(status),
                             TField::Str(message)};
  // Only the first four fields are set above; the resize adds seven default-made ones for the cell
  // and lattice, so a failure row is as long as a row that was read.
  row.resize(ReadCellColumns.size());
  return row;
}

void PrintReadCellError(TListing& listing, const std::string& file, const std::string& message) {
  if (listing.Text())
    listing.Line(file + "\terror: " + message);
  else
    listing.Row(ReadCellFailure(file, "error", message));
}

// Takes the values straight from `reader`, so it may be called only after a read that succeeded.
// The text line gives the lattice as its number, the row as its letter where it has one.
void PrintReadCell(TListing& listing, const std::string& file, const TIns& reader) {
  if (listing.Text()) {
    // `%.17g` takes at most 24 characters for a double and is exact enough to read the same double
    // back. Six of them with tabs make 150, the lattice number and its tab at most 12 more, which
    // fits the 224 bytes with the closing zero.
    char values[7 * 32];
    std::snprintf(values, sizeof values, "\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%d", reader.a,
                  reader.b, reader.c, reader.alpha, reader.beta, reader.gamma, reader.lattice);
    listing.Line(file + values);
    return;
  }
  std::vector<TField> row = {TField::Str(file), TField::Str(""), TField::Str("read"),
                             TField::Str("")};
  for (double value : {reader.a, reader.b, reader.c, reader.alpha, reader.beta, reader.gamma})
    row.push_back(TField::Num(value));
  row.push_back(TField::Str(LatticeText(reader.lattice)));
  listing.Row(row);
}

// The parameter is a reference to an array of exactly six, so a longer list does not compile. The
// first value goes without a tab, which leaves none at the start of the line.
void PrintRaw(const double (&values)[6]) {
  for (int k = 0; k < 6; ++k) std::printf(k ? "\t%.17g" : "%.17g", values[k]);
  std::printf("\n");
}

}  // namespace

int ReduceCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {}, {"--raw"});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (args.Positional.size() != 6 && args.Positional.size() != 7)
    return UsageError("reduce needs A B C ALPHA BETA GAMMA and an optional LATTICE");
  // Read for the same start-up as every command, though the reduction needs no list.
  TWorkspace workspace;
  ReadWorkspaceSettings(workspace);
  TCell cell;
  // Without a seventh argument the cell counts as primitive.
  const std::string lattice = args.Positional.size() == 7 ? args.Positional[6] : "P";
  if (int status = ReadQueryArgs(args.Positional, lattice, cell); status != ExitSuccess)
    return status;
  // A failed reduction has shown its message; the values it reached are printed all the same.
  const bool reduced = ReduceCell(cell);
  // The raw form prints the Niggli values alone, on one line at full precision; the other form
  // prints the cell as entered and its reduction on two.
  if (args.HasFlag("--raw")) {
    PrintRaw({cell.na, cell.nb, cell.nc, cell.nalpha, cell.nbeta, cell.ngamma});
  } else {
    std::printf("%s\n%s\n", CellText(cell).c_str(), NiggliText(cell).c_str());
  }
  // The status is the only thing in the standard output's wake that tells a failed reduction from
  // a good one, since the values are printed either way.
  return reduced ? ExitSuccess : ExitFailure;
}

int CellCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(
      words, {"--lattice", "--deviation", "--index", FormatOption}, {"--strict", NulFlag});
  if (!args.Error.empty()) return UsageError(args.Error);
  TOutputFormat format = TOutputFormat::Text;
  bool nul = false;
  if (const std::string error = ReadOutputOptions(args, format, nul); !error.empty())
    return UsageError(error);
  if (args.Positional.size() != 6) return UsageError("cell needs A B C ALPHA BETA GAMMA");
  TCell query;
  if (int status = ReadQueryArgs(args.Positional, args.Option("--lattice", "P"), query);
      status != ExitSuccess)
    return status;
  const std::string deviationText = args.Option("--deviation", DefaultDeviation);
  if (const std::string error = NumberError("option --deviation", deviationText); !error.empty())
    return UsageError(error);
  // The dereference relies on the check above: a text that is no number has already returned. The
  // default deviation is a text too and passes through the same check.
  const double deviation = *TypedNumber(deviationText);

  TWorkspace workspace;
  // Index files given on the command line replace the configured list instead of adding to it; the
  // settings are then not read at all.
  if (std::vector<std::string> given = args.OptionValues("--index"); !given.empty())
    workspace.IndexFiles = std::move(given);
  else
    ReadWorkspaceSettings(workspace);
  TCifHits hits;
  TSettingHits added;
  TCell searched;
  // With `--strict` a null pointer goes in place of `added`, which therefore stays empty, and the
  // second loop below prints nothing.
  ReduceAndSearchCells(workspace, query, deviation, hits, nullptr,
                       args.HasFlag("--strict") ? nullptr : &added, &searched);
  TListing listing(format, nul, CellColumns);
  for (const TCifFile* hit : hits) {
    // The text form lists just the name. The kind of match is worked out only for a row, against
    // `searched`, the cell the search filled in, and with the same deviation, so that it describes
    // the search that was made.
    if (listing.Text())
      listing.Line(HitFileName(*hit));
    else
      listing.Row(CellRow(*hit, MatchName(CellMatchKind(hit->Cell, searched, deviation)), nullptr));
  }
  // The records found only in another setting follow, marked, with the setting.
  for (const TSettingHit& hit : added) {
    // A setting's values come with four decimals in the text form, 90 as "90.0000", while a row
    // passes the doubles on unrounded.
    const double(&v)[6] = hit.Match.Cell;
    if (!listing.Text()) {
      listing.Row(CellRow(*hit.Record, "setting", v));
      continue;
    }
    char values[6 * 32];
    std::snprintf(values, sizeof values, "\tsetting\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f", v[0],
                  v[1], v[2], v[3], v[4], v[5]);
    listing.Line(HitFileName(*hit.Record) + values);
  }
  listing.Finish();
  // The listing is finished first, so an interrupted search still prints the hits it has; only the
  // status tells. Finding no hit counts as success.
  return TTerminalFrontEnd::Interrupted() ? ExitFailure : ExitSuccess;
}

int ReadCellCommand(const std::vector<std::string>& words) {
  const TCommandArgs args = ParseCommandArgs(words, {FormatOption}, {NulFlag, "--classic"});
  if (!args.Error.empty()) return UsageError(args.Error);
  if (args.Positional.empty()) return UsageError("read-cell needs at least one FILE");
  TOutputFormat format = TOutputFormat::Text;
  bool nul = false;
  if (const std::string error = ReadOutputOptions(args, format, nul); !error.empty())
    return UsageError(error);
  TListing listing(format, nul, ReadCellColumns);
  TWorkspace workspace;
  ReadWorkspaceSettings(workspace);
  const TReadOptions options = ReadOptionsOf(args);
  bool failed = false;
  // One reader serves all the files in turn, so its values are printed only when the read of the
  // current file returned true.
  TIns reader;
  for (const std::string& file : args.Positional) {
    const TFileKind kind = FileKindOf(file);
    // The `try` stands inside the loop so that a file which throws `EPlatformError` gets its own
    // error line and the next file is still read. Any other exception ends the command.
    try {
      if (kind != TFileKind::Ins && kind != TFileKind::Res && kind != TFileKind::Cif) {
        PrintReadCellError(listing, file, "not a .cif, .ins or .res file");
        failed = true;
        continue;
      }
      // A false result means rejected, which is listed but leaves `failed` alone: one file read
      // and one rejected exit with success, while a single error among many files makes the whole
      // run a failure.
      const bool read = ReadStructureCell(reader, file, kind, options);
      if (read)
        PrintReadCell(listing, file, reader);
      else if (listing.Text())
        listing.Line(file + "\trejected");
      else
        listing.Row(ReadCellFailure(file, "rejected", ""));
    } catch (const EPlatformError& error) {
      PrintReadCellError(listing, file, error.what());
      failed = true;
    }
  }
  listing.Finish();
  return failed ? ExitFailure : ExitSuccess;
}

}  // namespace karven
