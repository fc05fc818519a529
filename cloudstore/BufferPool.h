#pragma once
// Buffers of one size carved from slabs, for a container that takes and gives back buffers of
// that size all the time (the child index's blocks): a buffer of a kilobyte or more from malloc
// first merges every small chunk freed since the last such request, which after a run of
// writes is thousands. Taking from the pool allocates a slab once in a while: `perSlab` buffers
// first, twice as many each time after, up to slabs of a large page (LargePages.h) each.
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace dl::cloudstore {

class BufferPool {
public:
    // `bufferBytes` a multiple of 16 (every buffer is aligned as new aligns).
    BufferPool(std::size_t bufferBytes, std::size_t perSlab);
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    [[nodiscard]] std::size_t BufferBytes() const { return bytes_; }
    // A free buffer of BufferBytes(), uninitialised.
    [[nodiscard]] void* Take();
    // Takes back a buffer Take gave.
    void Give(void* buffer);
    // Frees every slab when no buffer is out (after the container emptied itself).
    void TrimIfUnused();

private:
    struct Slab {
        std::byte* memory;
        std::size_t bytes;
    };
    void FreeSlabs();

    std::size_t bytes_, perSlab_;
    std::vector<Slab> slabs_;
    void* free_ = nullptr; // a list threaded through the free buffers' first bytes
    std::size_t out_ = 0;  // buffers taken and not given back
};

// A std allocator over a BufferPool: requests of exactly the pool's size come from it, any
// other from the heap.
template <class T> struct PoolAllocator {
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    BufferPool* pool;

    explicit PoolAllocator(BufferPool* p) : pool(p) {}
    template <class U> PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n * sizeof(T) == pool->BufferBytes())
            return static_cast<T*>(pool->Take());
        return std::allocator<T>{}.allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) == pool->BufferBytes())
            pool->Give(p);
        else
            std::allocator<T>{}.deallocate(p, n);
    }
    template <class U> bool operator==(const PoolAllocator<U>& other) const {
        return pool == other.pool;
    }
};

} // namespace dl::cloudstore
