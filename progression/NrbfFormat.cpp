/*
 * Writes the building blocks of the binary format: little-endian integers, length-prefixed strings
 * and, in the ClassLayout constructor, the fixed start of a stream. That start is built once from
 * the class description and kept in prefix_. LayoutReader compares it byte for byte with a file,
 * so a change in the order of these writes changes which files it accepts.
 */
#include "progression/NrbfFormat.h"

#include <utility>

namespace dl::nrbf {

using namespace detail;

namespace detail {

void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
    // Unsigned, so the shifts work on the plain bit pattern: -1 becomes FF FF FF FF and 1 becomes
    // 01 00 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16),
                               static_cast<std::uint8_t>(u >> 24)};
    out.insert(out.end(), b, b + 4);
}

void PutI64(std::vector<std::uint8_t>& out, std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(u >> (8 * i));
    out.insert(out.end(), b, b + 8);
}

void PutString(std::vector<std::uint8_t>& out, std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    // The high bit says that another group follows: 300 gives AC 02, and an empty string the
    // single byte 00.
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), s.begin(), s.end());
}

} // namespace detail

ClassLayout::ClassLayout(std::string_view className, std::string_view libraryName,
                         std::vector<MemberLayout> members)
    : className_(className), members_(std::move(members)) {
    auto& out = prefix_;
    out.push_back(kHeader);
    // Header fields in stream order: root id, header id, then format version 1.0.
    PutI32(out, kRootId);
    PutI32(out, -1);
    PutI32(out, 1);
    PutI32(out, 0);
    out.push_back(kBinaryLibrary);
    PutI32(out, kLibraryId);
    PutString(out, libraryName);
    out.push_back(kClassWithMembersAndTypes);
    PutI32(out, kRootId);
    PutString(out, className);
    PutI32(out, static_cast<std::int32_t>(members_.size()));
    // Names, binary types and additional information form three separate runs, each in member
    // order, because a reader pairs them by position.
    for (const auto& m : members_)
        PutString(out, m.name);
    for (const auto& m : members_)
        out.push_back(m.type == Type::String         ? kString
                      : m.type == Type::BooleanArray ? kPrimitiveArray
                                                     : kPrimitive);
    // Additional information: the primitive type of primitives and primitive arrays.
    for (const auto& m : members_) {
        switch (m.type) {
        case Type::Int32:
            out.push_back(kInt32);
            break;
        case Type::Int64:
            out.push_back(kInt64);
            break;
        case Type::Boolean:
        case Type::BooleanArray:
            out.push_back(kBoolean);
            break;
        // Strings have no additional information, so no byte may be written for them.
        case Type::String:
            break;
        }
    }
    PutI32(out, kLibraryId);
}

} // namespace dl::nrbf
