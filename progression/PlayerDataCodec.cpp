#include "progression/PlayerDataCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace dl {
namespace {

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

enum class Member : std::uint8_t { Int32, Int64, Bool, String, BoolArray };

struct MemberSpec {
    std::string_view name;
    Member kind;
};

// The 25 members in declaration order.
constexpr std::array<MemberSpec, 25> kMembers{{
    {"playerDataVersion", Member::Int32},
    {"lastCloudSyncTimeBinary", Member::Int64},
    {"lastLocalSaveTimeBinary", Member::Int64},
    {"saveID", Member::String},
    {"premiumCurrency", Member::Int64},
    {"commonCurrency", Member::Int64},
    {"highscore", Member::Int64},
    {"performance", Member::Int64},
    {"damageReduction", Member::Int32},
    {"sideThrusters", Member::Int32},
    {"baseSpeed", Member::Int32},
    {"boosterFrequency", Member::Int32},
    {"coinMult", Member::Int32},
    {"spacing", Member::Int32},
    {"checkpointSpacing", Member::Int32},
    {"checkpointHeal", Member::Int32},
    {"betterArmor", Member::Int32},
    {"shieldCap", Member::Int32},
    {"shipID", Member::Int32},
    {"shipList", Member::BoolArray},
    {"music", Member::Bool},
    {"sound", Member::Bool},
    {"graphics", Member::Int32},
    {"fps", Member::Int32},
    {"lastSharedTimeBinary", Member::Int64},
}};

constexpr bool NamesMatchTheRecord() {
    for (std::size_t i = 0; i < kMembers.size(); ++i)
        if (kMembers[i].name != PlayerData::kMemberNames[i])
            return false;
    return true;
}
static_assert(NamesMatchTheRecord(), "the encoding lists the record's members in its order");

constexpr std::string_view kClassName = "PlayerData";
constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kStringId = 3;

// ---------------------------------------------------------------------------------------------
// Writing

void PutU8(std::vector<std::uint8_t>& out, std::uint8_t v) {
    out.push_back(v);
}

void PutI32(std::vector<std::uint8_t>& out, std::int32_t v) {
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

// A length-prefixed string: the UTF-8 byte count in 7-bit groups, low group first.
void PutString(std::vector<std::uint8_t>& out, std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), s.begin(), s.end());
}

// Header, library and class record up to the first member value: the same in every file.
std::vector<std::uint8_t> BuildPrefix() {
    std::vector<std::uint8_t> out;
    PutU8(out, kHeader);
    PutI32(out, kRootId);
    PutI32(out, -1);
    PutI32(out, 1);
    PutI32(out, 0);
    PutU8(out, kBinaryLibrary);
    PutI32(out, kLibraryId);
    PutString(out, kPlayerDataLibraryName);
    PutU8(out, kClassWithMembersAndTypes);
    PutI32(out, kRootId);
    PutString(out, kClassName);
    PutI32(out, static_cast<std::int32_t>(kMembers.size()));
    for (const auto& m : kMembers)
        PutString(out, m.name);
    for (const auto& m : kMembers)
        PutU8(out, m.kind == Member::String      ? kString
                   : m.kind == Member::BoolArray ? kPrimitiveArray
                                                 : kPrimitive);
    for (const auto& m : kMembers) {
        switch (m.kind) {
        case Member::Int32:
            PutU8(out, kInt32);
            break;
        case Member::Int64:
            PutU8(out, kInt64);
            break;
        case Member::Bool:
            PutU8(out, kBoolean);
            break;
        case Member::BoolArray:
            PutU8(out, kBoolean);
            break;
        case Member::String:
            break;
        }
    }
    PutI32(out, kLibraryId);
    return out;
}

const std::vector<std::uint8_t>& Prefix() {
    static const std::vector<std::uint8_t> prefix = BuildPrefix();
    return prefix;
}

// ---------------------------------------------------------------------------------------------
// Reading

// Nesting beyond this is not a save file; it would only serve to exhaust the stack.
constexpr int kMaxDepth = 64;
constexpr int kMaxRank = 32;

struct Value {
    enum class Kind : std::uint8_t { Absent, Null, Signed, Unsigned, Bool, OtherPrimitive, Ref };
    Kind kind = Kind::Absent;
    std::uint8_t primitive = 0;
    std::uint64_t bits = 0; // Signed: the value as int64; Unsigned: as uint64; Bool: 0 or 1
    std::int32_t ref = 0;
};

struct MemberInfo {
    std::string_view name;
    std::uint8_t binaryType = kPrimitive;
    std::uint8_t primitive = 0;
};

struct ClassMeta {
    std::string_view name;
    std::size_t first = 0; // into Decoder::members_
    std::size_t count = 0;
};

struct Object {
    enum class Kind : std::uint8_t { String, BoolArray, Class, Other };
    std::int32_t id = 0;
    Kind kind = Kind::Other;
    std::string_view text;       // String
    std::size_t arrayOffset = 0; // BoolArray: element bytes in the input
    std::size_t arrayLength = 0;
    std::size_t classIndex = 0; // Class: into Decoder::classes_
};

int MemberIndex(std::string_view name, std::size_t position) {
    if (position < kMembers.size() && kMembers[position].name == name)
        return static_cast<int>(position);
    for (std::size_t i = 0; i < kMembers.size(); ++i)
        if (kMembers[i].name == name)
            return static_cast<int>(i);
    return -1;
}

bool ValidPrimitive(std::uint8_t p) {
    return p >= kBoolean && p <= kUInt64 && p != 4;
}

// Bytes of a fixed-size primitive, 0 for the variable-size ones (Char, Decimal).
std::size_t PrimitiveSize(std::uint8_t p) {
    switch (p) {
    case kBoolean:
    case kByte:
    case kSByte:
        return 1;
    case kInt16:
    case kUInt16:
        return 2;
    case kInt32:
    case kUInt32:
    case kSingle:
        return 4;
    case kDouble:
    case kInt64:
    case kUInt64:
    case kTimeSpan:
    case kDateTime:
        return 8;
    default:
        return 0;
    }
}

// The decoder's working lists. Kept per thread between calls so that decoding a save does not
// allocate (beyond the record's own string and list).
struct Scratch {
    std::vector<MemberInfo> members;
    std::vector<ClassMeta> classes;
    std::vector<std::pair<std::int32_t, std::size_t>> classIds; // object id -> classes index
    std::unordered_map<std::int32_t, std::size_t> classIndex;   // the same, once there are many
    std::vector<Object> objects;
    std::vector<std::int32_t> refs;
    std::vector<std::int32_t> libraries;
    std::vector<std::int32_t> libraryRefs;
    std::vector<Value> rootValues;

    void Clear() {
        members.clear();
        classes.clear();
        classIds.clear();
        classIndex.clear();
        objects.clear();
        refs.clear();
        libraries.clear();
        libraryRefs.clear();
        rootValues.clear();
    }
    // A hostile file may have grown the lists; do not keep that memory around.
    void Trim() {
        if (members.capacity() > 4096 || objects.capacity() > 4096 || refs.capacity() > 4096 ||
            classIds.capacity() > 4096 || libraries.capacity() > 4096 ||
            libraryRefs.capacity() > 4096 || rootValues.capacity() > 4096)
            *this = Scratch();
    }
};

// Linear search is fastest for the one or two classes of a real save; a hostile stream with
// thousands of class records (each looked up by later records) switches to a hash map.
constexpr std::size_t kLinearClassLookup = 16;

class Decoder {
public:
    Decoder(std::span<const std::uint8_t> in, Scratch& scratch)
        : in_(in), members_(scratch.members), classes_(scratch.classes),
          classIds_(scratch.classIds), classIndex_(scratch.classIndex), objects_(scratch.objects),
          refs_(scratch.refs), libraries_(scratch.libraries), libraryRefs_(scratch.libraryRefs),
          rootValues_(scratch.rootValues) {}

    DecodeStatus Run(PlayerData& out, std::string* error) {
        const DecodeStatus status = Parse(out);
        if (status != DecodeStatus::Ok && error)
            *error = std::move(error_);
        return status;
    }

private:
    // --- failures ---
    bool Fail(std::string_view what) {
        if (error_.empty())
            error_ = "offset " + std::to_string(pos_) + ": " + std::string(what);
        return false;
    }
    std::size_t Remaining() const { return in_.size() - pos_; }

    // --- raw reads, each checked against the bytes that remain ---
    bool U8(std::uint8_t& v) {
        if (Remaining() < 1)
            return Fail("unexpected end of data");
        v = in_[pos_++];
        return true;
    }
    bool Raw(std::size_t n, std::uint64_t& v) {
        if (Remaining() < n)
            return Fail("unexpected end of data");
        v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
        pos_ += n;
        return true;
    }
    bool I32(std::int32_t& v) {
        std::uint64_t u = 0;
        if (!Raw(4, u))
            return false;
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
        return true;
    }
    bool Skip(std::size_t n) {
        if (Remaining() < n)
            return Fail("unexpected end of data");
        pos_ += n;
        return true;
    }
    // A non-negative count whose items take at least `minBytes` each.
    bool Count(std::int32_t& n, std::size_t minBytes, std::string_view what) {
        if (!I32(n))
            return false;
        if (n < 0)
            return Fail(std::string(what) + " is negative");
        if (static_cast<std::uint64_t>(n) * minBytes > Remaining())
            return Fail(std::string(what) + " " + std::to_string(n) + " exceeds the data");
        return true;
    }
    bool String(std::string_view& s) {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t b = 0;
            if (!U8(b))
                return false;
            if (shift == 28 && (b & 0xF8) != 0)
                return Fail("string length out of range");
            length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        if (length > Remaining())
            return Fail("string length " + std::to_string(length) + " exceeds the data");
        s = std::string_view(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return true;
    }
    bool ObjectId(std::int32_t& id) {
        if (!I32(id))
            return false;
        if (id == 0)
            return Fail("object id 0");
        return true;
    }

    // --- primitives ---
    bool PrimitiveValue(std::uint8_t p, Value& v) {
        v.primitive = p;
        if (p == kChar) {
            std::uint8_t lead = 0;
            if (!U8(lead))
                return false;
            const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            v.kind = Value::Kind::OtherPrimitive;
            return Skip(extra);
        }
        if (p == kDecimal) {
            std::string_view ignored;
            v.kind = Value::Kind::OtherPrimitive;
            return String(ignored);
        }
        const std::size_t size = PrimitiveSize(p);
        if (size == 0)
            return Fail("invalid primitive type " + std::to_string(p));
        std::uint64_t u = 0;
        if (!Raw(size, u))
            return false;
        switch (p) {
        case kBoolean:
            v.kind = Value::Kind::Bool;
            v.bits = u != 0;
            break;
        case kSByte:
            v.kind = Value::Kind::Signed;
            v.bits =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(u)));
            break;
        case kInt16:
            v.kind = Value::Kind::Signed;
            v.bits =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(u)));
            break;
        case kInt32:
            v.kind = Value::Kind::Signed;
            v.bits =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(u)));
            break;
        case kInt64:
            v.kind = Value::Kind::Signed;
            v.bits = u;
            break;
        case kByte:
        case kUInt16:
        case kUInt32:
        case kUInt64:
            v.kind = Value::Kind::Unsigned;
            v.bits = u;
            break;
        default:
            v.kind = Value::Kind::OtherPrimitive;
            break;
        }
        return true;
    }

    bool PrimitiveType(std::uint8_t& p) {
        if (!U8(p))
            return false;
        if (!ValidPrimitive(p))
            return Fail("invalid primitive type " + std::to_string(p));
        return true;
    }

    // --- objects ---
    void Define(const Object& o) { objects_.push_back(o); }

    bool Library() {
        std::int32_t id = 0;
        std::string_view name;
        if (!I32(id) || !String(name))
            return false;
        if (id == 0)
            return Fail("library id 0");
        libraries_.push_back(id);
        return true;
    }

    // Class name, member count and member names.
    bool ClassInfo(std::int32_t& id, ClassMeta& meta) {
        std::int32_t count = 0;
        if (!ObjectId(id) || !String(meta.name) || !Count(count, 1, "member count"))
            return false;
        meta.first = members_.size();
        meta.count = static_cast<std::size_t>(count);
        members_.resize(meta.first + meta.count);
        for (std::size_t i = 0; i < meta.count; ++i)
            if (!String(members_[meta.first + i].name))
                return false;
        return true;
    }

    bool MemberTypes(const ClassMeta& meta) {
        if (meta.count > Remaining())
            return Fail("member types exceed the data");
        for (std::size_t i = 0; i < meta.count; ++i) {
            std::uint8_t t = 0;
            if (!U8(t))
                return false;
            if (t > kPrimitiveArray)
                return Fail("invalid binary type " + std::to_string(t));
            members_[meta.first + i].binaryType = t;
        }
        for (std::size_t i = 0; i < meta.count; ++i) {
            MemberInfo& m = members_[meta.first + i];
            std::string_view ignored;
            std::int32_t library = 0;
            switch (m.binaryType) {
            case kPrimitive:
            case kPrimitiveArray:
                if (!PrimitiveType(m.primitive))
                    return false;
                break;
            case kSystemClass:
                if (!String(ignored))
                    return false;
                break;
            case kClass:
                if (!String(ignored) || !I32(library))
                    return false;
                break;
            default:
                break;
            }
        }
        return true;
    }

    // Member types of a record written without them: known only for our own class.
    bool TypesFromClass(const ClassMeta& meta) {
        for (std::size_t i = 0; i < meta.count; ++i) {
            MemberInfo& m = members_[meta.first + i];
            const int index = meta.name == kClassName ? MemberIndex(m.name, i) : -1;
            if (index < 0)
                return Fail("member " + std::string(m.name) + " of " + std::string(meta.name) +
                            " has no type information");
            switch (kMembers[static_cast<std::size_t>(index)].kind) {
            case Member::Int32:
                m.primitive = kInt32;
                break;
            case Member::Int64:
                m.primitive = kInt64;
                break;
            case Member::Bool:
                m.primitive = kBoolean;
                break;
            case Member::String:
                m.binaryType = kString;
                break;
            case Member::BoolArray:
                m.binaryType = kPrimitiveArray;
                m.primitive = kBoolean;
                break;
            }
        }
        return true;
    }

    const std::size_t* FindClass(std::int32_t id) const {
        if (classIds_.size() <= kLinearClassLookup) {
            for (const auto& [key, index] : classIds_)
                if (key == id)
                    return &index;
            return nullptr;
        }
        const auto it = classIndex_.find(id);
        return it == classIndex_.end() ? nullptr : &it->second;
    }
    void AddClass(std::int32_t id, std::size_t index) {
        classIds_.emplace_back(id, index);
        if (classIds_.size() == kLinearClassLookup + 1)
            for (const auto& [key, value] : classIds_)
                classIndex_.emplace(key, value);
        else if (classIds_.size() > kLinearClassLookup + 1)
            classIndex_.emplace(id, index);
    }

    bool ClassRecord(std::uint8_t type, std::int32_t& id, int depth) {
        std::size_t metaIndex = 0;
        if (type == kClassWithId) {
            std::int32_t metadataId = 0;
            if (!ObjectId(id) || !I32(metadataId))
                return false;
            const std::size_t* found = FindClass(metadataId);
            if (!found)
                return Fail("class metadata " + std::to_string(metadataId) + " not defined before");
            metaIndex = *found;
        } else {
            ClassMeta meta;
            if (!ClassInfo(id, meta))
                return false;
            const bool typed =
                type == kClassWithMembersAndTypes || type == kSystemClassWithMembersAndTypes;
            if (typed ? !MemberTypes(meta) : !TypesFromClass(meta))
                return false;
            if (type == kClassWithMembersAndTypes || type == kClassWithMembers) {
                std::int32_t library = 0;
                if (!I32(library))
                    return false;
                libraryRefs_.push_back(library);
            }
            metaIndex = classes_.size();
            classes_.push_back(meta);
            if (FindClass(id))
                return Fail("object id " + std::to_string(id) + " defined twice");
            AddClass(id, metaIndex);
        }
        Object o;
        o.id = id;
        o.kind = Object::Kind::Class;
        o.classIndex = metaIndex;
        Define(o);

        const ClassMeta meta = classes_[metaIndex];
        const bool capture = id == rootId_ && !rootCaptured_;
        if (capture) {
            rootCaptured_ = true;
            rootValues_.assign(meta.count, Value{});
        }
        Value ignored;
        for (std::size_t i = 0; i < meta.count; ++i) {
            const MemberInfo m = members_[meta.first + i];
            // Only the root's values are kept; rootValues_ is not resized while capturing, so
            // the reference stays valid through nested records.
            Value& v = capture ? rootValues_[i] : ignored;
            if (m.binaryType == kPrimitive) {
                if (!PrimitiveValue(m.primitive, v))
                    return false;
            } else {
                std::int64_t nulls = 0;
                if (!ValueRecord(v, nullptr, nulls, depth + 1))
                    return false;
            }
        }
        return true;
    }

    // Array elements that are records: values, references, nulls, or runs of nulls.
    bool RecordElements(std::int64_t count, int depth) {
        while (count > 0) {
            Value v;
            std::int64_t nulls = 0;
            if (!ValueRecord(v, &count, nulls, depth + 1))
                return false;
            count -= nulls > 0 ? nulls : 1;
        }
        return true;
    }

    bool PrimitiveElements(std::uint8_t p, std::int64_t count) {
        if (const std::size_t size = PrimitiveSize(p)) {
            if (static_cast<std::uint64_t>(count) > Remaining() / size)
                return Fail("array of " + std::to_string(count) + " elements exceeds the data");
            pos_ += static_cast<std::size_t>(count) * size;
            return true;
        }
        if (static_cast<std::uint64_t>(count) > Remaining())
            return Fail("array of " + std::to_string(count) + " elements exceeds the data");
        for (std::int64_t i = 0; i < count; ++i) {
            Value ignored;
            if (!PrimitiveValue(p, ignored))
                return false;
        }
        return true;
    }

    bool ArrayRecord(std::uint8_t type, std::int32_t& id, int depth) {
        Object o;
        std::int32_t length = 0;
        if (type == kArraySinglePrimitive) {
            std::uint8_t p = 0;
            if (!ObjectId(id) || !Count(length, 0, "array length") || !PrimitiveType(p))
                return false;
            if (p == kBoolean) {
                o.kind = Object::Kind::BoolArray;
                o.arrayOffset = pos_;
                o.arrayLength = static_cast<std::size_t>(length);
            }
            if (!PrimitiveElements(p, length))
                return false;
        } else if (type == kArraySingleObject || type == kArraySingleString) {
            if (!ObjectId(id) || !Count(length, 0, "array length") ||
                !RecordElements(length, depth))
                return false;
        } else { // BinaryArray
            std::uint8_t shape = 0;
            std::int32_t rank = 0;
            if (!ObjectId(id) || !U8(shape) || !I32(rank))
                return false;
            if (shape > 5)
                return Fail("invalid array shape " + std::to_string(shape));
            if (rank < 1 || rank > kMaxRank)
                return Fail("invalid array rank " + std::to_string(rank));
            std::int64_t count = 1;
            for (std::int32_t i = 0; i < rank; ++i) {
                std::int32_t n = 0;
                if (!Count(n, 0, "array length"))
                    return false;
                count *= n;
                if (count > std::numeric_limits<std::int32_t>::max())
                    return Fail("array too large");
            }
            const bool offsets = shape >= 3;
            bool zeroBased = true;
            if (offsets)
                for (std::int32_t i = 0; i < rank; ++i) {
                    std::int32_t lower = 0;
                    if (!I32(lower))
                        return false;
                    zeroBased = zeroBased && lower == 0;
                }
            std::uint8_t elementType = 0;
            if (!U8(elementType))
                return false;
            if (elementType > kPrimitiveArray)
                return Fail("invalid binary type " + std::to_string(elementType));
            std::uint8_t p = 0;
            std::string_view ignored;
            std::int32_t library = 0;
            if ((elementType == kPrimitive || elementType == kPrimitiveArray) && !PrimitiveType(p))
                return false;
            if (elementType == kSystemClass && !String(ignored))
                return false;
            if (elementType == kClass && (!String(ignored) || !I32(library)))
                return false;
            if (elementType == kPrimitive) {
                // A one-dimensional, zero-based bool array is a ship list, however it was framed.
                if (p == kBoolean && rank == 1 && zeroBased && (shape == 0 || shape == 3)) {
                    o.kind = Object::Kind::BoolArray;
                    o.arrayOffset = pos_;
                    o.arrayLength = static_cast<std::size_t>(count);
                }
                if (!PrimitiveElements(p, count))
                    return false;
            } else if (!RecordElements(count, depth)) {
                return false;
            }
        }
        o.id = id;
        Define(o);
        return true;
    }

    // A record that defines an object (type byte already read).
    bool ObjectRecord(std::uint8_t type, std::int32_t& id, int depth) {
        if (depth > kMaxDepth)
            return Fail("objects nested too deeply");
        switch (type) {
        case kClassWithId:
        case kSystemClassWithMembers:
        case kClassWithMembers:
        case kSystemClassWithMembersAndTypes:
        case kClassWithMembersAndTypes:
            return ClassRecord(type, id, depth);
        case kBinaryObjectString: {
            Object o;
            o.kind = Object::Kind::String;
            if (!ObjectId(id) || !String(o.text))
                return false;
            o.id = id;
            Define(o);
            return true;
        }
        case kBinaryArray:
        case kArraySinglePrimitive:
        case kArraySingleObject:
        case kArraySingleString:
            return ArrayRecord(type, id, depth);
        default:
            return Fail("unexpected record type " + std::to_string(type));
        }
    }

    // The record in the place of a member value or an array element. In an array (`left` set)
    // a run of nulls may stand for several elements; `nulls` says how many.
    bool ValueRecord(Value& v, const std::int64_t* left, std::int64_t& nulls, int depth) {
        std::uint8_t type = 0;
        for (;;) {
            if (!U8(type))
                return false;
            if (type != kBinaryLibrary)
                break;
            if (!Library())
                return false;
        }
        switch (type) {
        case kObjectNull:
            v.kind = Value::Kind::Null;
            return true;
        case kMemberReference:
            v.kind = Value::Kind::Ref;
            if (!ObjectId(v.ref))
                return false;
            refs_.push_back(v.ref);
            return true;
        case kMemberPrimitiveTyped: {
            std::uint8_t p = 0;
            return PrimitiveType(p) && PrimitiveValue(p, v);
        }
        case kObjectNullMultiple256:
        case kObjectNullMultiple: {
            if (!left)
                return Fail("run of nulls outside an array");
            std::int32_t n = 0;
            if (type == kObjectNullMultiple256) {
                std::uint8_t b = 0;
                if (!U8(b))
                    return false;
                n = b;
            } else if (!I32(n)) {
                return false;
            }
            if (n < 1 || n > *left)
                return Fail("run of " + std::to_string(n) + " nulls does not fit the array");
            v.kind = Value::Kind::Null;
            nulls = n;
            return true;
        }
        default: {
            std::int32_t id = 0;
            if (!ObjectRecord(type, id, depth))
                return false;
            v.kind = Value::Kind::Ref;
            v.ref = id;
            return true;
        }
        }
    }

    // --- the whole stream ---
    const Object* Find(std::int32_t id) const {
        const auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                                         [](const Object& o, std::int32_t i) { return o.id < i; });
        return it != objects_.end() && it->id == id ? &*it : nullptr;
    }

    DecodeStatus Malformed() { return DecodeStatus::Malformed; }

    DecodeStatus Parse(PlayerData& out) {
        std::uint8_t type = 0;
        std::int32_t headerId = 0, major = 0, minor = 0;
        if (!U8(type))
            return Malformed();
        if (type != kHeader) {
            Fail("not a serialization header");
            return Malformed();
        }
        if (!I32(rootId_) || !I32(headerId) || !I32(major) || !I32(minor))
            return Malformed();
        if (major != 1 || minor != 0) {
            Fail("unsupported format version " + std::to_string(major) + "." +
                 std::to_string(minor));
            return Malformed();
        }
        if (rootId_ == 0) {
            Fail("no root object");
            return Malformed();
        }
        for (;;) {
            if (!U8(type))
                return Malformed();
            if (type == kMessageEnd)
                break;
            if (type == kBinaryLibrary) {
                if (!Library())
                    return Malformed();
                continue;
            }
            std::int32_t id = 0;
            if (!ObjectRecord(type, id, 0))
                return Malformed();
        }

        // Every id defined once, every reference and library resolved.
        std::sort(objects_.begin(), objects_.end(),
                  [](const Object& a, const Object& b) { return a.id < b.id; });
        for (std::size_t i = 1; i < objects_.size(); ++i)
            if (objects_[i].id == objects_[i - 1].id) {
                Fail("object id " + std::to_string(objects_[i].id) + " defined twice");
                return Malformed();
            }
        for (std::int32_t ref : refs_)
            if (!Find(ref)) {
                Fail("reference to undefined object " + std::to_string(ref));
                return Malformed();
            }
        std::sort(libraries_.begin(), libraries_.end());
        for (std::size_t i = 1; i < libraries_.size(); ++i)
            if (libraries_[i] == libraries_[i - 1]) {
                Fail("library id " + std::to_string(libraries_[i]) + " defined twice");
                return Malformed();
            }
        for (std::int32_t lib : libraryRefs_)
            if (!std::binary_search(libraries_.begin(), libraries_.end(), lib)) {
                Fail("reference to undefined library " + std::to_string(lib));
                return Malformed();
            }

        const Object* root = Find(rootId_);
        if (!root) {
            Fail("root object " + std::to_string(rootId_) + " not defined");
            return Malformed();
        }
        if (root->kind != Object::Kind::Class) {
            Fail("the root object is not a class instance");
            return DecodeStatus::OtherType;
        }
        const ClassMeta& meta = classes_[root->classIndex];
        if (meta.name != kClassName) {
            Fail("the root object is a " + std::string(meta.name) + ", not a PlayerData");
            return DecodeStatus::OtherType;
        }

        PlayerData data;
        std::uint32_t seen = 0;
        for (std::size_t i = 0; i < meta.count; ++i) {
            const std::string_view name = members_[meta.first + i].name;
            const int index = MemberIndex(name, i);
            if (index < 0)
                continue; // a member this version does not know
            if (seen & (1u << index)) {
                Fail("member " + std::string(name) + " appears twice");
                return Malformed();
            }
            seen |= 1u << index;
            if (!Assign(data, static_cast<std::size_t>(index), rootValues_[i]))
                return Malformed();
        }
        out = std::move(data);
        return DecodeStatus::Ok;
    }

    bool Integer(const Value& v, std::int64_t lo, std::int64_t hi, std::int64_t& result,
                 std::string_view name) {
        bool fits = false;
        if (v.kind == Value::Kind::Signed) {
            result = static_cast<std::int64_t>(v.bits);
            fits = result >= lo && result <= hi;
        } else if (v.kind == Value::Kind::Unsigned) {
            fits = v.bits <= static_cast<std::uint64_t>(hi);
            result = static_cast<std::int64_t>(v.bits);
        } else {
            return Fail("member " + std::string(name) + " is not an integer");
        }
        if (!fits)
            return Fail("member " + std::string(name) + " is out of range");
        return true;
    }

    bool Assign(PlayerData& d, std::size_t index, const Value& v) {
        const MemberSpec& member = kMembers[index];
        std::int64_t n = 0;
        switch (member.kind) {
        case Member::Int32: {
            if (!Integer(v, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max(), n, member.name))
                return false;
            const auto i = static_cast<std::int32_t>(n);
            switch (index) {
            case 0:
                d.playerDataVersion = i;
                break;
            case 8:
                d.damageReduction = i;
                break;
            case 9:
                d.sideThrusters = i;
                break;
            case 10:
                d.baseSpeed = i;
                break;
            case 11:
                d.boosterFrequency = i;
                break;
            case 12:
                d.coinMult = i;
                break;
            case 13:
                d.spacing = i;
                break;
            case 14:
                d.checkpointSpacing = i;
                break;
            case 15:
                d.checkpointHeal = i;
                break;
            case 16:
                d.betterArmor = i;
                break;
            case 17:
                d.shieldCap = i;
                break;
            case 18:
                d.shipID = i;
                break;
            case 22:
                d.graphics = i;
                break;
            case 23:
                d.fps = i;
                break;
            default:
                break;
            }
            return true;
        }
        case Member::Int64:
            if (!Integer(v, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max(), n, member.name))
                return false;
            switch (index) {
            case 1:
                d.lastCloudSyncTimeBinary = n;
                break;
            case 2:
                d.lastLocalSaveTimeBinary = n;
                break;
            case 4:
                d.premiumCurrency = n;
                break;
            case 5:
                d.commonCurrency = n;
                break;
            case 6:
                d.highscore = n;
                break;
            case 7:
                d.performance = n;
                break;
            case 24:
                d.lastSharedTimeBinary = n;
                break;
            default:
                break;
            }
            return true;
        case Member::Bool:
            if (v.kind != Value::Kind::Bool)
                return Fail("member " + std::string(member.name) + " is not a Boolean");
            (index == 20 ? d.music : d.sound) = v.bits != 0;
            return true;
        case Member::String: {
            if (v.kind == Value::Kind::Null)
                return true;
            const Object* o = v.kind == Value::Kind::Ref ? Find(v.ref) : nullptr;
            if (!o || o->kind != Object::Kind::String)
                return Fail("member saveID is not a string");
            d.saveID = std::string(o->text);
            return true;
        }
        case Member::BoolArray: {
            if (v.kind == Value::Kind::Null)
                return true;
            const Object* o = v.kind == Value::Kind::Ref ? Find(v.ref) : nullptr;
            if (!o || o->kind != Object::Kind::BoolArray)
                return Fail("member shipList is not a Boolean array");
            std::vector<bool> list(o->arrayLength);
            for (std::size_t i = 0; i < o->arrayLength; ++i)
                list[i] = in_[o->arrayOffset + i] != 0;
            d.shipList = std::move(list);
            return true;
        }
        }
        return true;
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    std::string error_;
    std::int32_t rootId_ = 0;
    bool rootCaptured_ = false;
    std::vector<MemberInfo>& members_;
    std::vector<ClassMeta>& classes_;
    std::vector<std::pair<std::int32_t, std::size_t>>& classIds_;
    std::unordered_map<std::int32_t, std::size_t>& classIndex_;
    std::vector<Object>& objects_;
    std::vector<std::int32_t>& refs_;
    std::vector<std::int32_t>& libraries_;
    std::vector<std::int32_t>& libraryRefs_;
    std::vector<Value>& rootValues_;
};

} // namespace

void EncodePlayerData(const PlayerData& d, std::vector<std::uint8_t>& out) {
    const auto& prefix = Prefix();
    out.clear();
    out.reserve(prefix.size() + 160 + (d.saveID ? d.saveID->size() : 0) +
                (d.shipList ? d.shipList->size() : 0));
    out.insert(out.end(), prefix.begin(), prefix.end());
    PutI32(out, d.playerDataVersion);
    PutI64(out, d.lastCloudSyncTimeBinary);
    PutI64(out, d.lastLocalSaveTimeBinary);
    // Object ids follow the order .NET hands them out: the record 1, the library 2, then the
    // string (if any) and the array.
    std::int32_t nextId = kStringId;
    if (d.saveID) {
        PutU8(out, kBinaryObjectString);
        PutI32(out, nextId++);
        PutString(out, *d.saveID);
    } else {
        PutU8(out, kObjectNull);
    }
    PutI64(out, d.premiumCurrency);
    PutI64(out, d.commonCurrency);
    PutI64(out, d.highscore);
    PutI64(out, d.performance);
    for (std::int32_t level :
         {d.damageReduction, d.sideThrusters, d.baseSpeed, d.boosterFrequency, d.coinMult,
          d.spacing, d.checkpointSpacing, d.checkpointHeal, d.betterArmor, d.shieldCap, d.shipID})
        PutI32(out, level);
    const std::int32_t arrayId = nextId;
    if (d.shipList) {
        PutU8(out, kMemberReference);
        PutI32(out, arrayId);
    } else {
        PutU8(out, kObjectNull);
    }
    PutU8(out, d.music ? 1 : 0);
    PutU8(out, d.sound ? 1 : 0);
    PutI32(out, d.graphics);
    PutI32(out, d.fps);
    PutI64(out, d.lastSharedTimeBinary);
    if (d.shipList) {
        PutU8(out, kArraySinglePrimitive);
        PutI32(out, arrayId);
        PutI32(out, static_cast<std::int32_t>(d.shipList->size()));
        PutU8(out, kBoolean);
        for (bool owned : *d.shipList)
            PutU8(out, owned ? 1 : 0);
    }
    PutU8(out, kMessageEnd);
}

std::vector<std::uint8_t> EncodePlayerData(const PlayerData& data) {
    std::vector<std::uint8_t> out;
    EncodePlayerData(data, out);
    return out;
}

namespace {

// Our own layout (and .NET's for a class in a library of the same name) starts with the same
// bytes every time. Such a file is read straight through; the first difference from the layout
// hands the whole stream to the general reader, which gives the same result for every file the
// straight reader accepts.
class CanonicalReader {
public:
    explicit CanonicalReader(std::span<const std::uint8_t> in) : in_(in) {}

    bool Read(PlayerData& d) {
        const auto& prefix = Prefix();
        if (in_.size() < prefix.size() ||
            std::memcmp(in_.data(), prefix.data(), prefix.size()) != 0)
            return false;
        pos_ = prefix.size();
        std::int32_t arrayId = kStringId;
        bool ok = I32(d.playerDataVersion) && I64(d.lastCloudSyncTimeBinary) &&
                  I64(d.lastLocalSaveTimeBinary);
        std::uint8_t tag = 0;
        if (!ok || !U8(tag))
            return false;
        if (tag == kBinaryObjectString) {
            std::int32_t id = 0;
            std::string_view text;
            if (!I32(id) || id != kStringId || !String(text))
                return false;
            d.saveID.emplace(text);
            arrayId = kStringId + 1;
        } else if (tag != kObjectNull) {
            return false;
        }
        ok = I64(d.premiumCurrency) && I64(d.commonCurrency) && I64(d.highscore) &&
             I64(d.performance) && I32(d.damageReduction) && I32(d.sideThrusters) &&
             I32(d.baseSpeed) && I32(d.boosterFrequency) && I32(d.coinMult) && I32(d.spacing) &&
             I32(d.checkpointSpacing) && I32(d.checkpointHeal) && I32(d.betterArmor) &&
             I32(d.shieldCap) && I32(d.shipID);
        std::uint8_t listTag = 0;
        if (!ok || !U8(listTag))
            return false;
        if (listTag == kMemberReference) {
            std::int32_t ref = 0;
            if (!I32(ref) || ref != arrayId)
                return false;
        } else if (listTag != kObjectNull) {
            return false;
        }
        if (!Bool(d.music) || !Bool(d.sound) || !I32(d.graphics) || !I32(d.fps) ||
            !I64(d.lastSharedTimeBinary))
            return false;
        if (listTag == kMemberReference) {
            std::int32_t id = 0, length = 0;
            std::uint8_t record = 0, type = 0;
            if (!U8(record) || record != kArraySinglePrimitive || !I32(id) || id != arrayId ||
                !I32(length) || length < 0 || !U8(type) || type != kBoolean ||
                static_cast<std::size_t>(length) > in_.size() - pos_)
                return false;
            std::vector<bool> list(static_cast<std::size_t>(length));
            for (std::size_t i = 0; i < list.size(); ++i)
                list[i] = in_[pos_ + i] != 0;
            pos_ += list.size();
            d.shipList = std::move(list);
        }
        std::uint8_t end = 0;
        return U8(end) && end == kMessageEnd;
    }

private:
    bool U8(std::uint8_t& v) {
        if (pos_ >= in_.size())
            return false;
        v = in_[pos_++];
        return true;
    }
    bool Bool(bool& v) {
        std::uint8_t b = 0;
        if (!U8(b))
            return false;
        v = b != 0;
        return true;
    }
    template <class T> bool Int(T& v) {
        if (in_.size() - pos_ < sizeof(T))
            return false;
        std::make_unsigned_t<T> u = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            u |= static_cast<std::make_unsigned_t<T>>(in_[pos_ + i]) << (8 * i);
        v = static_cast<T>(u);
        pos_ += sizeof(T);
        return true;
    }
    bool I32(std::int32_t& v) { return Int(v); }
    bool I64(std::int64_t& v) { return Int(v); }
    bool String(std::string_view& s) {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t b = 0;
            if (!U8(b) || (shift == 28 && (b & 0xF8) != 0))
                return false;
            length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        if (length > in_.size() - pos_)
            return false;
        s = std::string_view(reinterpret_cast<const char*>(in_.data() + pos_), length);
        pos_ += length;
        return true;
    }

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

} // namespace

namespace detail {
DecodeStatus DecodePlayerDataGeneral(std::span<const std::uint8_t> bytes, PlayerData& out,
                                     std::string* error) {
    thread_local Scratch scratch;
    scratch.Clear();
    Decoder decoder(bytes, scratch);
    const DecodeStatus status = decoder.Run(out, error);
    scratch.Trim();
    return status;
}
} // namespace detail

DecodeStatus DecodePlayerData(std::span<const std::uint8_t> bytes, PlayerData& out,
                              std::string* error) {
    PlayerData d;
    if (CanonicalReader(bytes).Read(d)) {
        out = std::move(d);
        return DecodeStatus::Ok;
    }
    return detail::DecodePlayerDataGeneral(bytes, out, error);
}

} // namespace dl
