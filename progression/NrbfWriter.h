#pragma once
// Writes one object of a ClassLayout the way .NET's formatter does: the fixed prefix, the member
// values in order (strings inline, arrays by reference), the referenced arrays, MessageEnd.
#include <cstdint>
#include <string>
#include <vector>

#include "progression/NrbfFormat.h"

namespace dl::nrbf {

class Writer {
public:
    // Replaces the content of `out` with the layout's prefix; `extra` is a capacity hint for
    // the values to come.
    Writer(const ClassLayout& layout, std::vector<std::uint8_t>& out, std::size_t extra = 0);

    // One call per member, in the layout's order, each of the member's type. A null pointer
    // writes ObjectNull.
    void Int32(std::int32_t v);
    void Int64(std::int64_t v);
    void Boolean(bool v);
    void String(const std::string* text);
    // The list must stay alive until Finish.
    void BooleanArray(const std::vector<bool>* list);

    // Appends the arrays and MessageEnd.
    void Finish();

private:
    std::vector<std::uint8_t>& out_;
    std::int32_t nextId_ = detail::kFirstValueId;
};

} // namespace dl::nrbf
