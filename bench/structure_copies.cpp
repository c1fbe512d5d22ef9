// Copies of real structure files with the six cell values rewritten, written as plain
// trees and as ZIP archives.
#include "structure_copies.h"

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string_view>
#include <utility>

#include "indexing/ins.h"
#include "platform/files.h"

namespace karven::bench {

namespace {

namespace fs = std::filesystem;

// Leaf folders of a plain tree, 10 × 10 under two levels, so the tree has three.
constexpr int LeafFolders = 100;
// One plain file in this many is a SHELX .ins copy, the rest are CIF copies.
constexpr int InsEvery = 100;

// The cell a copy gets: each edge stretched by up to ±2 %, each angle that symmetry
// does not fix (90° or 120°) moved by up to ±0.3°. Written with 5 and 3 decimals, the
// edges alone make about 40,000³ cells, so no two copies share one in practice.
std::array<double, 6> VariedCell(const std::array<double, 6>& cell, std::mt19937& random) {
  std::uniform_real_distribution<double> stretch(-0.02, 0.02), turn(-0.3, 0.3);
  std::array<double, 6> varied = cell;
  for (int k = 0; k < 3; ++k) varied[k] = cell[k] * (1 + stretch(random));
  for (int k = 3; k < 6; ++k)
    if (cell[k] != 90 && cell[k] != 120) varied[k] = cell[k] + turn(random);
  return varied;
}

std::string CellValueText(const std::array<double, 6>& cell, int k) {
  char text[32];
  std::snprintf(text, sizeof text, k < 3 ? "%.5f" : "%.3f", cell[k]);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line with the value of the cell data name it holds replaced; other lines as
// they are. Spacing and line end stay as written.
std::string RewriteCifLine(std::string_view line, const std::array<double, 6>& cell) {
  static constexpr const char* Tags[6] = {"_cell_length_a",   "_cell_length_b",
                                          "_cell_length_c",   "_cell_angle_alpha",
                                          "_cell_angle_beta", "_cell_angle_gamma"};
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  for (int k = 0; k < 6; ++k) {
    const std::string_view tag = Tags[k];
    if (line.substr(start, tag.size()) != tag) continue;
    std::size_t value = start + tag.size();
    if (value >= line.size() || !IsBlank(line[value])) continue;
    while (value < line.size() && IsBlank(line[value])) ++value;
    std::size_t end = value;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '\r' && line[end] != '\n')
      ++end;
    return std::string(line.substr(0, value)) + CellValueText(cell, k) +
           std::string(line.substr(end));
  }
  return std::string(line);
}

// A CELL line written anew with the wavelength kept; other lines as they are.
std::string RewriteInsLine(std::string_view line, const std::array<double, 6>& cell) {
  if (line.size() < 5) return std::string(line);
  const std::string_view name = line.substr(0, 4);
  const bool isCell = (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'e' &&
                      (name[2] | 0x20) == 'l' && (name[3] | 0x20) == 'l';
  if (!isCell || !IsBlank(line[4])) return std::string(line);
  std::size_t wavelength = 4;
  while (wavelength < line.size() && IsBlank(line[wavelength])) ++wavelength;
  std::size_t end = wavelength;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '\r' && line[end] != '\n') ++end;
  std::string text = "CELL " + std::string(line.substr(wavelength, end - wavelength));
  for (int k = 0; k < 6; ++k) text += " " + CellValueText(cell, k);
  const std::size_t lineEnd = line.find_first_of("\r\n");
  if (lineEnd != std::string_view::npos) text += line.substr(lineEnd);
  return text;
}

std::string CopyWithCell(const TTemplate& sample, const std::array<double, 6>& cell) {
  std::string copy;
  copy.reserve(sample.Text.size() + 64);
  const std::string_view text = sample.Text;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t end = text.find('\n', position);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(position, end - position);
    copy += sample.Ins ? RewriteInsLine(line, cell) : RewriteCifLine(line, cell);
    position = end;
  }
  return copy;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "karven_update_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// Checks that the readers see the rewritten cell in the first copy of each sample; a
// bench over copies that kept their old cells would measure the wrong thing.
void CheckCopy(const std::string& path, const TTemplate& sample,
               const std::array<double, 6>& cell) {
  karven::TIns reader;
  const bool read = sample.Ins ? reader.ReadInsCell(path) : reader.ReadCifCell(path);
  const double found[6] = {reader.a, reader.b, reader.c, reader.alpha, reader.beta, reader.gamma};
  bool same = read;
  for (int k = 0; k < 6; ++k) same = same && std::abs(found[k] - cell[k]) < 1e-3;
  if (!same) std::fprintf(stderr, "karven_update_bench: %s does not read back\n", path.c_str());
}

}  // namespace

// Each sample is read with the readers themselves, so that every copy is a file the
// update indexes.
std::vector<TTemplate> LoadTemplates(const std::string& dataFolder, bool ins) {
  std::vector<TTemplate> templates;
  const fs::path folder = fs::path(dataFolder) / "structures" / (ins ? "shelx" : "cif");
  std::error_code error;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == (ins ? ".ins" : ".cif")) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    karven::TIns reader;
    try {
      if (!(ins ? reader.ReadInsCell(path.string()) : reader.ReadCifCell(path.string()))) continue;
    } catch (const std::exception&) {
      continue;  // an unreadable sample is simply not used as a template
    }
    TTemplate sample;
    sample.Text = karven::LoadFileBytes(path.string());
    sample.Ins = ins;
    sample.Cell = {reader.a, reader.b, reader.c, reader.alpha, reader.beta, reader.gamma};
    templates.push_back(std::move(sample));
  }
  return templates;
}

TTree BuildPlainTree(const std::string& tree, int files, const std::vector<TTemplate>& cifs,
                     const std::vector<TTemplate>& inses) {
  std::mt19937 random(20261222);
  for (int leaf = 0; leaf < LeafFolders; ++leaf)
    fs::create_directories(tree + "/set" + std::to_string(leaf / 10) + "/run" +
                           std::to_string(leaf % 10));
  TTree made;
  std::vector<bool> checked(cifs.size() + inses.size(), false);
  for (int i = 0; i < files; ++i) {
    const bool ins = !inses.empty() && i % InsEvery == InsEvery - 1;
    const std::size_t which = ins ? (i / InsEvery) % inses.size() : i % cifs.size();
    const TTemplate& sample = ins ? inses[which] : cifs[which];
    const auto cell = VariedCell(sample.Cell, random);
    const int leaf = i % LeafFolders;
    char name[32];
    std::snprintf(name, sizeof name, "s%07d.%s", i, ins ? "ins" : "cif");
    const std::string path =
        tree + "/set" + std::to_string(leaf / 10) + "/run" + std::to_string(leaf % 10) + "/" + name;
    const std::string copy = CopyWithCell(sample, cell);
    WriteFile(path, copy);
    const std::size_t seen = ins ? cifs.size() + which : which;
    if (!checked[seen]) {
      CheckCopy(path, sample, cell);
      checked[seen] = true;
    }
    ++made.Files;
    made.Bytes += static_cast<double>(copy.size());
  }
  return made;
}

// The members lie in two folders inside each archive.
bool BuildArchiveTree(const std::string& tree, const std::vector<TTemplate>& cifs, int archives,
                      int members) {
  std::mt19937 random(19991231);
  fs::create_directories(tree);
  for (int a = 0; a < archives; ++a) {
    std::vector<std::pair<std::string, std::string>> copies;
    for (int m = 0; m < members; ++m) {
      const TTemplate& sample = cifs[(a * members + m) % cifs.size()];
      char name[40];
      std::snprintf(name, sizeof name, "run%d/s%05d.cif", m % 2, a * members + m);
      copies.emplace_back(name, CopyWithCell(sample, VariedCell(sample.Cell, random)));
    }
    const std::string path = tree + "/batch" + std::to_string(a) + ".zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) return false;
    for (const auto& [name, text] : copies) {
      // The buffers stay alive until zip_close, which is when libzip reads them.
      zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
      if (source == nullptr || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return false;
      }
    }
    if (zip_close(archive) != 0) {
      zip_discard(archive);
      return false;
    }
  }
  return true;
}

}  // namespace karven::bench
