#pragma once
// The .NET binary serialisation format (MS-NRBF) as far as our files need it: a class described
// by its name, its code library and its members, and the fixed bytes that start every stream
// the writer makes for it. Nothing here knows what the class means; see NrbfWriter.h and
// NrbfReader.h.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace dl::nrbf {

// The member types the writer emits (and the reader's shortcut expects).
enum class Type : std::uint8_t { Int32, Int64, Boolean, String, BooleanArray };

struct MemberLayout {
    std::string_view name;
    Type type;
};

// One class as the writer lays it out: the root object 1 in library 2, its members typed
// (ClassWithMembersAndTypes). The names are views: they must outlive the layout.
class ClassLayout {
public:
    ClassLayout(std::string_view className, std::string_view libraryName,
                std::vector<MemberLayout> members);

    [[nodiscard]] std::string_view ClassName() const { return className_; }
    [[nodiscard]] std::span<const MemberLayout> Members() const { return members_; }
    // Header, library and class record, up to the first member value: the same in every file.
    [[nodiscard]] std::span<const std::uint8_t> Prefix() const { return prefix_; }

private:
    std::string_view className_;
    std::vector<MemberLayout> members_;
    std::vector<std::uint8_t> prefix_;
};

namespace detail {
// Record types, binary types and primitive types of the format.
enum Record : std::uint8_t {
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleObject = 16,
    kArraySingleString = 17,
};

enum BinaryType : std::uint8_t {
    kPrimitive = 0,
    kString = 1,
    kObject = 2,
    kSystemClass = 3,
    kClass = 4,
    kObjectArray = 5,
    kStringArray = 6,
    kPrimitiveArray = 7,
};

enum Primitive : std::uint8_t {
    kBoolean = 1,
    kByte = 2,
    kChar = 3,
    kDecimal = 5,
    kDouble = 6,
    kInt16 = 7,
    kInt32 = 8,
    kInt64 = 9,
    kSByte = 10,
    kSingle = 11,
    kTimeSpan = 12,
    kDateTime = 13,
    kUInt16 = 14,
    kUInt32 = 15,
    kUInt64 = 16,
};

// Ids of the writer's layout: the root object, its library, then strings and arrays in member
// order, as .NET hands them out.
inline constexpr std::int32_t kRootId = 1;
inline constexpr std::int32_t kLibraryId = 2;
inline constexpr std::int32_t kFirstValueId = 3;

void PutI32(std::vector<std::uint8_t>& out, std::int32_t v);
void PutI64(std::vector<std::uint8_t>& out, std::int64_t v);
// A length-prefixed string: the UTF-8 byte count in 7-bit groups, low group first.
void PutString(std::vector<std::uint8_t>& out, std::string_view s);
} // namespace detail

} // namespace dl::nrbf
