/*
 * Backs the global new and delete with malloc and free; while counting is on, a request is tallied
 * even if it then fails.
 */
#include "tests/support/alloc_count.h"

#include <cstdlib>
#include <new>

namespace support {
bool counting = false;
long allocations = 0;
}  // namespace support

void* operator new(std::size_t n) {
    if (support::counting) ++support::allocations;
    // malloc(0) may return null, which would pass for a failure, so an empty request takes one
    // byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
