// A test-only replacement of the global allocation functions that makes one chosen heap
// allocation of the calling thread fail: the throwing forms throw std::bad_alloc, the nothrow
// forms return null. Allocations inside simulated platform calls are let through and not
// counted, since the real platform reports no failure by exception.
#pragma once

namespace allocation_faults {

// Starts counting this thread's allocations; the `failAt`-th one (1-based) fails, and every
// one after it succeeds again. 0 counts without failing.
void Arm(unsigned failAt);
// Stops counting and gives the number of allocations counted.
unsigned Disarm();
// Whether the chosen allocation came and failed since Arm.
bool Fired();

} // namespace allocation_faults
