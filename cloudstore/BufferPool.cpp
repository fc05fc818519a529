#include "cloudstore/BufferPool.h"

#include <algorithm>
#include <cassert>

#include "cloudstore/LargePages.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define DL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define DL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef DL_POISON
#define DL_POISON(p, n) ((void)(p), (void)(n))
#define DL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace dl::cloudstore {

namespace {

// A free buffer holds the list's link in its first bytes; the rest is off limits (under the
// address sanitizer) until the buffer is taken again, as freed heap memory would be.
void MarkFree(void* buffer, std::size_t bytes) {
    DL_POISON(static_cast<std::byte*>(buffer) + sizeof(void*), bytes - sizeof(void*));
}

} // namespace

BufferPool::BufferPool(std::size_t bufferBytes, std::size_t perSlab)
    : bytes_(bufferBytes), perSlab_(perSlab) {
    assert(bufferBytes % 16 == 0 && bufferBytes >= sizeof(void*) && perSlab > 0);
}

BufferPool::~BufferPool() {
    FreeSlabs();
}

void BufferPool::FreeSlabs() {
    for (const Slab& slab : slabs_) {
        DL_UNPOISON(slab.memory, slab.bytes); // back to the heap as it came
        FreeLarge(slab.memory, slab.bytes);
    }
    slabs_.clear();
    free_ = nullptr;
}

void* BufferPool::Take() {
    if (free_ == nullptr) {
        // Twice the last slab, until one fills a large page; from then on one page each.
        std::size_t count = perSlab_ << std::min<std::size_t>(slabs_.size(), 16);
        std::size_t size = count * bytes_;
        if (size >= kLargePageBytes / 2) {
            count = std::max<std::size_t>(1, kLargePageBytes / bytes_);
            size = std::max(kLargePageBytes, count * bytes_);
        }
        auto* slab = static_cast<std::byte*>(AllocateLarge(size));
        for (std::size_t i = count; i-- > 0;) {
            void* buffer = slab + i * bytes_;
            *static_cast<void**>(buffer) = free_;
            free_ = buffer;
            MarkFree(buffer, bytes_);
        }
        slabs_.push_back(Slab{slab, size});
    }
    void* buffer = free_;
    free_ = *static_cast<void**>(buffer);
    DL_UNPOISON(buffer, bytes_);
    ++out_;
    return buffer;
}

void BufferPool::Give(void* buffer) {
    assert(out_ > 0);
    *static_cast<void**>(buffer) = free_;
    free_ = buffer;
    MarkFree(buffer, bytes_);
    --out_;
}

void BufferPool::TrimIfUnused() {
    if (out_ != 0)
        return;
    FreeSlabs();
}

} // namespace dl::cloudstore
