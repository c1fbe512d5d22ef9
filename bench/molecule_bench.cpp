// How fast structures are read and bonded, and a molecule drawn. Generated SHELX and
// CIF files of 100 to 40,000 atoms packed as densely as in organic crystals; a
// drawing of 1,000 atoms into the molecule window's picture, turned between draws as
// a mouse drag turns it. Prints one figure per line.
#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "app/image_canvas.h"
#include "cli/terminal_frontend.h"
#include "molecule/organiser.h"
#include "molecule/structure_readers.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Atoms on a jittered cubic grid of 1.45 Angstrom: about one bonded neighbour in each
// direction, as in a packed organic structure. Elements C, C, H, O, N in turn.
struct TGenerated {
  double Edge;  // Angstrom, of the cubic cell
  std::vector<std::array<double, 3>> Fractional;
};

TGenerated Generate(int atoms) {
  constexpr double Spacing = 1.45;
  const int side = static_cast<int>(std::ceil(std::cbrt(atoms)));
  TGenerated g{side * Spacing, {}};
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-0.12, 0.12);
  for (int i = 0; i < atoms; ++i) {
    const int x = i % side, y = i / side % side, z = i / (side * side);
    g.Fractional.push_back({(x * Spacing + jitter(random)) / g.Edge,
                            (y * Spacing + jitter(random)) / g.Edge,
                            (z * Spacing + jitter(random)) / g.Edge});
  }
  return g;
}

const char* const Symbols[] = {"C", "C", "H", "O", "N"};
const int SfacNumbers[] = {1, 1, 2, 3, 4};

std::string ResText(const TGenerated& g) {
  char line[160];
  std::string text = "TITL generated\n";
  std::snprintf(line, sizeof line, "CELL 0.71073 %.4f %.4f %.4f 90 90 90\n", g.Edge, g.Edge,
                g.Edge);
  text += line;
  text += "LATT -1\nSFAC C H O N\nUNIT 1 1 1 1\n";
  for (std::size_t i = 0; i < g.Fractional.size(); ++i) {
    const auto& p = g.Fractional[i];
    // SHELX labels have at most four characters, so the numbers repeat.
    std::snprintf(line, sizeof line, "%s%zu %d %.6f %.6f %.6f 11.00000 0.05\n", Symbols[i % 5],
                  i % 999 + 1, SfacNumbers[i % 5], p[0], p[1], p[2]);
    text += line;
  }
  return text + "HKLF 4\nEND\n";
}

std::string CifText(const TGenerated& g) {
  char line[160];
  std::string text = "data_generated\n";
  for (const char* axis : {"a", "b", "c"}) {
    std::snprintf(line, sizeof line, "_cell_length_%s %.4f\n", axis, g.Edge);
    text += line;
  }
  text += "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
  text +=
      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
  for (std::size_t i = 0; i < g.Fractional.size(); ++i) {
    const auto& p = g.Fractional[i];
    std::snprintf(line, sizeof line, "%s%zu %s %.6f(3) %.6f(3) %.6f(3) 1\n", Symbols[i % 5], i + 1,
                  Symbols[i % 5], p[0], p[1], p[2]);
    text += line;
  }
  return text;
}

// The best of `repeats` runs of reading `path`, in seconds; the bonds it made.
template <typename TReader>
double TimeRead(karven::TOrganiser& organiser, TReader read, const std::string& path, int repeats,
                std::size_t& bonds, std::size_t& atomsRead) {
  double best = 1e9;
  for (int r = 0; r < repeats; ++r) {
    organiser.ClearMolecules();
    karven::TMolecule& molecule = *organiser.NewMolecule();
    const auto start = Clock::now();
    read(molecule, path);
    best = std::min(best, Seconds(start));
    bonds = molecule.Bonds.size();
    atomsRead = molecule.Atoms.size();
  }
  return best;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);  // for the painter's raster engine only
  karven::TTerminalFrontEnd frontEnd;
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("karven-molecule-bench-" + std::to_string(getpid())))
                                 .string();
  std::filesystem::create_directories(folder);
  karven::TImageCanvas canvas(459, 287);
  karven::TOrganiser organiser(&canvas, karven::ProgramFolder());

  for (int atoms : {100, 1000, 10000, 40000}) {
    const TGenerated generated = Generate(atoms);
    const std::string res = folder + "/generated.res", cif = folder + "/generated.cif";
    karven::SaveFileAtomic(res, ResText(generated));
    karven::SaveFileAtomic(cif, CifText(generated));
    const int repeats = atoms <= 1000 ? 20 : 3;
    std::size_t bonds = 0, read = 0;
    const double resTime = TimeRead(organiser, karven::ReadIns, res, repeats, bonds, read);
    std::printf("read_and_bond_res_%d_atoms_ms %.2f\n", atoms, resTime * 1e3);
    std::printf("res_%d_atoms_read %zu\n", atoms, read);
    std::printf("res_%d_atoms_bonds %zu\n", atoms, bonds);
    const double cifTime = TimeRead(organiser, karven::ReadCif, cif, repeats, bonds, read);
    std::printf("read_and_bond_cif_%d_atoms_ms %.2f\n", atoms, cifTime * 1e3);
    std::printf("cif_%d_atoms_read %zu\n", atoms, read);
    std::printf("cif_%d_atoms_bonds %zu\n", atoms, bonds);

    if (atoms == 1000 || atoms == 40000) {
      karven::OrientToMeanPlane(organiser, *organiser.Molecules.front());
      organiser.Zoom = 20;  // discs drawn, as in the window
      const int draws = atoms == 1000 ? 200 : 10;
      double worst = 0;
      const auto all = Clock::now();
      for (int d = 0; d < draws; ++d) {
        organiser.Basis.SetAngleY(organiser.Basis.AngleY + 3);
        const auto start = Clock::now();
        organiser.Draw();
        canvas.Image();  // the painting finished, as the window's paint needs it
        worst = std::max(worst, Seconds(start));
      }
      std::printf("draw_%d_atoms_mean_ms %.2f\n", atoms, Seconds(all) / draws * 1e3);
      std::printf("draw_%d_atoms_worst_ms %.2f\n", atoms, worst * 1e3);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
