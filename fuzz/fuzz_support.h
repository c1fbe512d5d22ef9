// What every fuzz harness shares: a front end that shows nothing and answers every
// question with No, and a scratch file that holds the input for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace karven {
class TIns;
}

namespace karven::fuzz {

// Installs the silent front end once; later calls do nothing.
void InstallQuietFrontEnd();

// A folder of this process's own, made once (below /dev/shm when it exists, so that
// writing an input costs no disk), with a trailing '/'.
const std::string& ScratchFolder();

// Writes the input to ScratchFolder() + name, replacing what was there, and returns the path.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// The Niggli reduction of a cell as read, as the cell index update makes it of every record.
void ReduceCell(const TIns& cell);

}  // namespace karven::fuzz
