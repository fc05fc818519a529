// The anchors behind Ref: objects come and go all through play (every track piece), so their
// anchors and reference counts are recycled through a free list instead of the heap.
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>

#include "platform/Ref.h"

namespace dl::detail {

namespace {

// Blocks of one size, linked through their first bytes while free. Never given back: the
// number of anchors alive at once is bounded by the scene. Any thread may drop the last
// reference, so the list is locked.
class BlockList {
public:
    void* Take(std::size_t size) {
        {
            std::lock_guard lock(mutex_);
            if (free_) {
                Free* block = free_;
                free_ = block->next;
                return block;
            }
        }
        return ::operator new(size < sizeof(Free) ? sizeof(Free) : size);
    }
    void Give(void* p) {
        std::lock_guard lock(mutex_);
        free_ = new (p) Free{free_};
    }

private:
    struct Free {
        Free* next;
    };
    std::mutex mutex_;
    Free* free_ = nullptr;
};

// One list per block size. Leaked on purpose: a reference dropped during the program's own
// teardown still finds it.
template <std::size_t Size> BlockList& Blocks() {
    static BlockList* list = new BlockList;
    return *list;
}

// The list and size of the blocks anchors are made in, known once the first one was made.
BlockList* anchorBlocks = nullptr;
std::size_t anchorBlockSize = 0;

template <class T> struct AnchorAllocator {
    using value_type = T;
    AnchorAllocator() = default;
    template <class U> AnchorAllocator(const AnchorAllocator<U>&) {}
    T* allocate(std::size_t n) {
        // Only the one block shared_ptr asks for (the count and the anchor together) is
        // recycled; its size is the same every time.
        if (n != 1)
            return static_cast<T*>(::operator new(n * sizeof(T)));
        static_assert(alignof(T) <= alignof(std::max_align_t));
        anchorBlocks = &Blocks<sizeof(T)>();
        anchorBlockSize = sizeof(T);
        return static_cast<T*>(Blocks<sizeof(T)>().Take(sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        Blocks<sizeof(T)>().Give(p);
    }
    template <class U> bool operator==(const AnchorAllocator<U>&) const { return true; }
};

} // namespace

std::shared_ptr<Anchor> NewAnchor() {
    return std::allocate_shared<Anchor>(AnchorAllocator<Anchor>{});
}

void ReserveAnchors(std::size_t count) {
    if (!anchorBlocks)
        (void)NewAnchor(); // learns the block size
    for (std::size_t i = 0; i < count; ++i)
        anchorBlocks->Give(::operator new(anchorBlockSize));
}

} // namespace dl::detail
