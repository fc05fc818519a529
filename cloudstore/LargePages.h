#pragma once
// Memory for the store's large flat arrays (a directory's slots, the child index's blocks) in
// 2 MiB pages where the kernel grants them: an array of megabytes touched at random otherwise
// costs a page-table walk on nearly every access, on top of the cache miss.
#include <cstddef>

namespace dl::cloudstore {

// Below this, a request is the heap's as usual.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// `bytes` of memory aligned as new aligns; a request of kLargePageBytes or more is rounded up
// to whole large pages and asked to be backed by them. Throws std::bad_alloc as new does.
[[nodiscard]] void* AllocateLarge(std::size_t bytes);
// Gives back what AllocateLarge(bytes) returned, with the same `bytes`.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// A std allocator over AllocateLarge.
template <class T> struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U> LargePageAllocator(const LargePageAllocator<U>&) {}
    [[nodiscard]] T* allocate(std::size_t n) {
        return static_cast<T*>(AllocateLarge(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
    template <class U> bool operator==(const LargePageAllocator<U>&) const { return true; }
};

} // namespace dl::cloudstore
