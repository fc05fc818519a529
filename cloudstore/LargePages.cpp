/*
 * Requests below kLargePageBytes go to the heap, larger ones to aligned memory. The size alone
 * decides which, so freeing needs the same byte count.
 */
#include "cloudstore/LargePages.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace dl::cloudstore {

void* AllocateLarge(std::size_t bytes) {
    if (bytes < kLargePageBytes)
        return ::operator new(bytes);
    // 3 MiB becomes 4 MiB: aligned_alloc is given a whole multiple of the alignment.
    const std::size_t size = (bytes + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
    void* memory = std::aligned_alloc(kLargePageBytes, size);
    if (memory == nullptr)
        throw std::bad_alloc();
    // Only advice: without transparent huge pages this is memory in ordinary pages.
    (void)madvise(memory, size, MADV_HUGEPAGE);
    return memory;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
    if (bytes < kLargePageBytes)
        ::operator delete(memory);
    else
        std::free(memory);
}

} // namespace dl::cloudstore
