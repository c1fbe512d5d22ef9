// karven-cli: the terminal front end of KARVEN.
#include <clocale>

#include "cli/commands.h"

int main(int argc, char** argv) {
  // Numbers are always read and written with the full stop.
  std::setlocale(LC_ALL, "C");
  return karven::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
