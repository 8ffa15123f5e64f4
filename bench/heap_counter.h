// A count of the C++ heap of the benchmark program: operator new and delete are replaced there.
#pragma once

#include <cstddef>

namespace bench {

std::size_t HeapInUse();
// Starts a new peak from the bytes in use now.
void ResetHeapPeak();
std::size_t HeapPeak();

} // namespace bench
