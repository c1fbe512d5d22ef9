// Counting of the program's operator new and delete, for the peak heap growth during
// one call: mallinfo2 tells the heap in use only at the moment it is asked.
#pragma once

#include <cstdint>

namespace karven::bench {

// Starts counting from zero.
void StartHeapCount();
// Stops counting; returns the most the heap grew (bytes) since StartHeapCount.
std::int64_t StopHeapCount();

}  // namespace karven::bench
