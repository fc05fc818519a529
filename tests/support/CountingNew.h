#pragma once
// Replaces the global operator new and delete with ones that count every allocation in
// dl::test::heapAllocations, so a test or benchmark can check that a hot path leaves the heap
// alone. Include it from exactly one source file of a binary.
#include <cstdlib>
#include <new>

#include "support/HeapAllocations.h"

void* operator new(std::size_t size) {
    dl::test::heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
