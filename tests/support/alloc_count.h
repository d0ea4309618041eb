// Counts heap allocations while `counting` is set, for the per-frame step's no-allocation check.
// Link the object library parking_alloc_count: it replaces the global operator new and delete.
// They live in their own file, out of sight of the caller's inlining (which otherwise pairs a
// `new` with our `free` and warns).
#pragma once

namespace support {
extern bool counting;
extern long allocations;
}  // namespace support
