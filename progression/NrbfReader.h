#pragma once
// Reads the root object of an MS-NRBF stream: its class name and its members' values, whatever
// the class. The general reader accepts any stream that follows the standard (object ids as
// found, records in any order, nested objects of any class) and turns everything else into a
// failure with a reason and the offset; the shortcut reads only the writer's own layout.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "progression/NrbfFormat.h"

namespace dl::nrbf {

struct Value {
    enum class Kind : std::uint8_t {
        Absent,         // not read (the member's record is missing)
        Null,           // ObjectNull
        Signed,         // SByte, Int16, Int32, Int64: `bits` is the value as int64
        Unsigned,       // Byte, UInt16, UInt32, UInt64: `bits` is the value
        Bool,           // `bits` is 0 or 1
        OtherPrimitive, // Char, Decimal, Double, Single, TimeSpan, DateTime
        String,         // `text`
        BoolArray,      // `elements`: one byte per element, non-zero for true
        Object,         // any other object
    };
    Kind kind = Kind::Absent;
    std::uint64_t bits = 0;
    std::string_view text;
    std::span<const std::uint8_t> elements;
};

struct MemberValue {
    std::string_view name;
    Value value;
};

// The root object. Views into the input and into per-thread lists: valid until the next Read
// on the same thread and while the input lives.
struct Root {
    std::string_view className;
    std::span<const MemberValue> members;
};

enum class Status {
    Ok,
    NotAClass, // a well-formed stream whose root object is not a class instance
    Malformed, // not a well-formed stream (truncated, inconsistent, or not MS-NRBF at all)
};

// The general reader. A class record written without member types (ClassWithMembers) can only
// be read for `known`, whose layout gives the types by member name.
Status Read(std::span<const std::uint8_t> bytes, const ClassLayout* known, Root& root,
            std::string* error = nullptr);

// The shortcut: true when `bytes` is exactly the layout the Writer makes for `layout`; then
// `values` (one per member, in order) holds what Read would have found. False for anything
// else, which the general reader then decides.
bool ReadLayout(std::span<const std::uint8_t> bytes, const ClassLayout& layout,
                std::span<Value> values);

} // namespace dl::nrbf
