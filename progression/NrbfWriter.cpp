/*
 * Appends records straight to the caller's buffer, the layout's prefix first and then one value
 * per member call. An array member leaves just a reference in its slot; the list itself waits in a
 * per-thread queue until Finish writes it after the members. Writers on one thread share that
 * queue, so finish one object before constructing the next Writer there.
 */
#include "progression/NrbfWriter.h"

namespace dl::nrbf {

using namespace detail;

namespace {
// The arrays referenced so far, written by Finish. One list per thread, reused, so encoding
// does not allocate once it has grown.
struct Pending {
    std::int32_t id;
    const std::vector<bool>* list;
};
thread_local std::vector<Pending> pending;
} // namespace

Writer::Writer(const ClassLayout& layout, std::vector<std::uint8_t>& out, std::size_t extra)
    : out_(out) {
    const auto prefix = layout.Prefix();
    out_.clear();
    out_.reserve(prefix.size() + extra + 1);
    out_.insert(out_.end(), prefix.begin(), prefix.end());
    // Drops entries left by a writer that never reached Finish; their list pointers may no longer
    // be valid.
    pending.clear();
}

void Writer::Int32(std::int32_t v) {
    PutI32(out_, v);
}

void Writer::Int64(std::int64_t v) {
    PutI64(out_, v);
}

void Writer::Boolean(bool v) {
    out_.push_back(v ? 1 : 0);
}

void Writer::String(const std::string* text) {
    if (!text) {
        out_.push_back(kObjectNull);
        return;
    }
    out_.push_back(kBinaryObjectString);
    PutI32(out_, nextId_++);
    PutString(out_, *text);
}

void Writer::BooleanArray(const std::vector<bool>* list) {
    if (!list) {
        out_.push_back(kObjectNull);
        return;
    }
    out_.push_back(kMemberReference);
    PutI32(out_, nextId_);
    // With the counter at n, this array takes n and a following string n + 1; Finish repeats n on
    // the array's own record, which is how the two are matched.
    pending.push_back({nextId_++, list});
}

void Writer::Finish() {
    for (const Pending& p : pending) {
        out_.push_back(kArraySinglePrimitive);
        PutI32(out_, p.id);
        PutI32(out_, static_cast<std::int32_t>(p.list->size()));
        out_.push_back(kBoolean);
        for (bool v : *p.list)
            out_.push_back(v ? 1 : 0);
    }
    pending.clear();
    out_.push_back(kMessageEnd);
}

} // namespace dl::nrbf
