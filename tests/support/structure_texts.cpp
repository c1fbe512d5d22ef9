// Structure texts and file times for tests.
#include "support/structure_texts.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace karven::test {

std::string CifText(double a) {
  return "data_x\n_cell_length_a " + std::to_string(a) +
         "\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n_cell_angle_beta 100\n"
         "_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 21/c'\n";
}

std::string InsText(double a) {
  return "TITL x\nCELL 0.71073 " + std::to_string(a) + " 11 12 90 100 90\nLATT 1\n";
}

bool SetFileTime(const std::string& path, long seconds) {
  const timespec moment{FixedTime + seconds, 0};
  const timespec times[2] = {moment, moment};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace karven::test
