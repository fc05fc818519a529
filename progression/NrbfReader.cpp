/*
 * Decodes a serialized stream into the root object's class name and member values, in one of two
 * ways. Read runs Decoder, which walks every record, collects objects and references in per-thread
 * lists, and checks and resolves them once the end record is reached. ReadLayout runs
 * LayoutReader, a single pass over the exact layout that ClassLayout describes, which gives up at
 * the first difference. Texts and bool arrays come back as views into the input bytes, so those
 * must outlive the result; the member list of a Root lasts until the next Read on the same thread.
 */
#include "progression/NrbfReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "progression/Printable.h"

namespace dl::nrbf {

using namespace detail;

namespace {

// Nesting beyond this is not a save file of ours; it would only serve to exhaust the stack.
constexpr int kMaxDepth = 64;
// .NET arrays have at most 32 dimensions, so a larger rank marks a damaged stream and also bounds
// the loops over lengths and lower bounds.
constexpr int kMaxRank = 32;

// A value as it stands in the stream, before references are resolved. Strings, arrays and nested
// objects are held by id, because a reference may come before the object it names.
struct Slot {
    // A reference is Object with `ref` set, resolved once the whole stream is read.
    using Kind = Value::Kind;
    Kind kind = Kind::Absent;
    std::uint8_t primitive = 0;
    std::uint64_t bits = 0; // Signed: the value as int64; Unsigned: as uint64; Bool: 0 or 1
    // Meaningful for Kind::Object; 0 is no real id, since ObjectId refuses it.
    std::int32_t ref = 0;
};

struct MemberInfo {
    std::string_view name;
    // TypesFromClass counts on this default: it sets the binary type for strings and arrays and
    // leaves it alone for plain primitives.
    std::uint8_t binaryType = kPrimitive;
    // Filled for kPrimitive and kPrimitiveArray; the initial 0 is not a valid primitive type.
    std::uint8_t primitive = 0;
};

// A class description as a slice of the shared member list. It holds indices and not pointers,
// because members_ may move when a later class makes it grow.
struct ClassMeta {
    std::string_view name;
    std::size_t first = 0; // into Decoder::members_
    std::size_t count = 0;
};

// One entry per object defined in the stream. Strings, bool arrays and class instances keep what
// Parse needs to resolve the root; other arrays are listed as Other so that their ids still count
// for the duplicate and reference checks.
struct Object {
    enum class Kind : std::uint8_t { String, BoolArray, Class, Other };
    std::int32_t id = 0;
    Kind kind = Kind::Other;
    std::string_view text;       // String
    std::size_t arrayOffset = 0; // BoolArray: element bytes in the input
    std::size_t arrayLength = 0;
    std::size_t classIndex = 0; // Class: into Decoder::classes_
};

bool ValidPrimitive(std::uint8_t p) {
    // The enum's codes run from 1 to 16 with a gap at 4.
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
    // Unknown codes end here too, so a 0 alone does not tell a variable-size type from an invalid
    // one.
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
    // The id of each member reference met, checked against objects when the stream has ended,
    // because references may point forward.
    std::vector<std::int32_t> refs;
    std::vector<std::int32_t> libraries;
    // Library ids named by class records, checked at the end in the same way.
    std::vector<std::int32_t> libraryRefs;
    std::vector<Slot> rootValues;
    // Backs the member list handed out in Root, which is why it has to outlive the Decoder.
    std::vector<MemberValue> result;

    // Clearing a vector keeps its capacity, which is what lets the next decode run without
    // allocating.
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
        result.clear();
    }
    // A hostile file may have grown the lists; do not keep that memory around.
    void Trim() {
        // classes and classIndex are not tested themselves: they grow along with classIds, so its
        // capacity stands for theirs.
        if (members.capacity() > 4096 || objects.capacity() > 4096 || refs.capacity() > 4096 ||
            classIds.capacity() > 4096 || libraries.capacity() > 4096 ||
            libraryRefs.capacity() > 4096 || rootValues.capacity() > 4096 ||
            result.capacity() > 4096)
            *this = Scratch();
    }
};

// Linear search is fastest for the one or two classes of a real save; a hostile stream with
// thousands of class records (each looked up by later records) switches to a hash map.
constexpr std::size_t kLinearClassLookup = 16;

// Decodes one stream and is good for one Run, since position, error and capture flag are never
// reset. Each parsing method returns false after a failure has been recorded through Fail, and its
// callers just pass the false up. The lists belong to the Scratch given to the constructor, which
// has to be cleared beforehand.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> in, const ClassLayout* known, Scratch& scratch)
        : in_(in), members_(scratch.members), classes_(scratch.classes),
          classIds_(scratch.classIds), classIndex_(scratch.classIndex), objects_(scratch.objects),
          refs_(scratch.refs), libraries_(scratch.libraries), libraryRefs_(scratch.libraryRefs),
          rootValues_(scratch.rootValues), result_(scratch.result), known_(known) {}

    Status Run(Root& root, std::string* error) {
        const Status status = Parse(root);
        // On success the caller's error string is left as it was.
        if (status != Status::Ok && error)
            *error = std::move(error_);
        return status;
    }

private:
    // --- failures ---
    bool Fail(std::string_view what) {
        // The first failure wins, as it is the one closest to the cause. Returning false lets a
        // check end with "return Fail(...)". The message can contain names taken from the input,
        // so it is passed through Printable.
        if (error_.empty())
            error_ = "offset " + std::to_string(pos_) + ": " + Printable(what);
        return false;
    }
    // Cannot wrap below zero: each step that advances pos_ first checks that the bytes are there.
    std::size_t Remaining() const { return in_.size() - pos_; }

    // --- raw reads, each checked against the bytes that remain ---
    bool U8(std::uint8_t& v) {
        if (Remaining() < 1)
            return Fail("unexpected end of data");
        v = in_[pos_++];
        return true;
    }
    // Reads n bytes, low byte first, without sign extension: 2C 01 00 00 gives 300. n must be at
    // most 8, or the shift would exceed the 64-bit result.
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
        // Narrowing through uint32 keeps the bit pattern, so FF FF FF FF comes out as -1.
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
        // Tested before the cast below, which would turn a negative count into a huge one.
        if (n < 0)
            return Fail(std::string(what) + " is negative");
        // Stops a large count before memory is reserved for it: a million members in a 200-byte
        // file fail here. With minBytes 0 only the sign is tested; array lengths use that, because
        // a short run record can stand for many null elements.
        if (static_cast<std::uint64_t>(n) * minBytes > Remaining())
            return Fail(std::string(what) + " " + std::to_string(n) + " exceeds the data");
        return true;
    }
    // Reads the length in 7-bit groups, low group first, until a byte without the high bit: AC 02
    // gives 44 + 2 * 128 = 300. The result is a view into the input, not a copy.
    bool String(std::string_view& s) {
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            std::uint8_t b = 0;
            if (!U8(b))
                return false;
            // The fifth byte may add only bits 28 to 30, so the length stays below 2^31. The mask
            // includes the continuation bit, so there is never a sixth byte and the shift stays in
            // range.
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
    // Negative ids are accepted; only 0 is refused, which leaves it free to mean "none".
    bool ObjectId(std::int32_t& id) {
        if (!I32(id))
            return false;
        if (id == 0)
            return Fail("object id 0");
        return true;
    }

    // --- primitives ---
    bool PrimitiveValue(std::uint8_t p, Slot& v) {
        v.primitive = p;
        if (p == kChar) {
            std::uint8_t lead = 0;
            if (!U8(lead))
                return false;
            // The lead byte gives the length of a UTF-8 character: E2, the start of a three-byte
            // one, leaves 2 more to skip.
            const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            v.kind = Slot::Kind::OtherPrimitive;
            return Skip(extra);
        }
        // The format stores a decimal as length-prefixed text.
        if (p == kDecimal) {
            std::string_view ignored;
            v.kind = Slot::Kind::OtherPrimitive;
            return String(ignored);
        }
        const std::size_t size = PrimitiveSize(p);
        // Char and Decimal were handled above, so a size of 0 now means an unknown type.
        if (size == 0)
            return Fail("invalid primitive type " + std::to_string(p));
        std::uint64_t u = 0;
        if (!Raw(size, u))
            return false;
        switch (p) {
        case kBoolean:
            v.kind = Slot::Kind::Bool;
            // A byte other than 0 counts as true and is stored as 1.
            v.bits = u != 0;
            break;
        case kSByte:
            v.kind = Slot::Kind::Signed;
            // Going through int8 extends the sign: the byte FF is 255 in u and becomes -1 as
            // int64. The 16- and 32-bit cases below do the same at their own width.
            v.bits =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(u)));
            break;
        case kInt16:
            v.kind = Slot::Kind::Signed;
            v.bits =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(u)));
            break;
        case kInt32:
            v.kind = Slot::Kind::Signed;
            v.bits =
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(u)));
            break;
        case kInt64:
            v.kind = Slot::Kind::Signed;
            v.bits = u;
            break;
        case kByte:
        case kUInt16:
        case kUInt32:
        case kUInt64:
            v.kind = Slot::Kind::Unsigned;
            v.bits = u;
            break;
        // Floating-point numbers, time spans and dates are consumed, but their bits are not kept.
        default:
            v.kind = Slot::Kind::OtherPrimitive;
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

    // The name is read just to get past it. A library id defined twice is caught in Parse, once
    // the list is sorted.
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
        // Each member name takes at least its length byte, hence the minimum of 1.
        if (!ObjectId(id) || !String(meta.name) || !Count(count, 1, "member count"))
            return false;
        meta.first = members_.size();
        meta.count = static_cast<std::size_t>(count);
        // This can move the whole list, so references to a MemberInfo must not be held while
        // further class records are read.
        members_.resize(meta.first + meta.count);
        for (std::size_t i = 0; i < meta.count; ++i)
            if (!String(members_[meta.first + i].name))
                return false;
        return true;
    }

    // Takes two passes because the stream holds the type codes of all members first and then the
    // additional information, present only for the types that need it.
    bool MemberTypes(const ClassMeta& meta) {
        // One type byte per member is the least that must follow.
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
            // The class name of a member's declared type, and the library id in the case below,
            // are stepped over: the value's own record says what it really is.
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

    // Member types of a record written without them: known only for the caller's own class.
    bool TypesFromClass(const ClassMeta& meta) {
        for (std::size_t i = 0; i < meta.count; ++i) {
            MemberInfo& m = members_[meta.first + i];
            // The position serves as a hint, since the members usually come in the layout's order.
            const MemberLayout* layout = KnownMember(meta.name, m.name, i);
            if (!layout)
                return Fail("member " + std::string(m.name) + " of " + std::string(meta.name) +
                            " has no type information");
            switch (layout->type) {
            // binaryType already is kPrimitive by default, so the plain types need only their
            // primitive code.
            case Type::Int32:
                m.primitive = kInt32;
                break;
            case Type::Int64:
                m.primitive = kInt64;
                break;
            case Type::Boolean:
                m.primitive = kBoolean;
                break;
            case Type::String:
                m.binaryType = kString;
                break;
            case Type::BooleanArray:
                m.binaryType = kPrimitiveArray;
                m.primitive = kBoolean;
                break;
            }
        }
        return true;
    }

    // Tries the member at the same position first and searches the rest by name only if that
    // fails. Returns null without a known layout or for a class of another name, and the record is
    // then refused for want of types.
    const MemberLayout* KnownMember(std::string_view className, std::string_view name,
                                    std::size_t hint) const {
        if (!known_ || className != known_->ClassName())
            return nullptr;
        const auto members = known_->Members();
        if (hint < members.size() && members[hint].name == name)
            return &members[hint];
        for (const MemberLayout& m : members)
            if (m.name == name)
                return &m;
        return nullptr;
    }

    // The pointer leads into a list or map that AddClass may change, so the index has to be copied
    // before the next class is added.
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
    // The map stays empty up to 16 classes. The 17th copies the whole list into it and later ones
    // are added singly, so the map is complete exactly from the size at which FindClass starts to
    // use it.
    void AddClass(std::int32_t id, std::size_t index) {
        classIds_.emplace_back(id, index);
        if (classIds_.size() == kLinearClassLookup + 1)
            for (const auto& [key, value] : classIds_)
                classIndex_.emplace(key, value);
        else if (classIds_.size() > kLinearClassLookup + 1)
            classIndex_.emplace(id, index);
    }

    // Reads a class instance: first its description, either its own or one borrowed from an
    // earlier object, then one value per member. Members that are objects lead back here through
    // ValueRecord, so the shared lists can grow in the middle of the loop below.
    bool ClassRecord(std::uint8_t type, std::int32_t& id, int depth) {
        std::size_t metaIndex = 0;
        if (type == kClassWithId) {
            std::int32_t metadataId = 0;
            if (!ObjectId(id) || !I32(metadataId))
                return false;
            // A record of this type has no member list; it names an earlier object whose
            // description it shares. That object must have come before, as its member types are
            // needed to read the values that follow.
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
            // System classes name no library, so reading an id for them would swallow the first
            // member value.
            if (type == kClassWithMembersAndTypes || type == kClassWithMembers) {
                std::int32_t library = 0;
                if (!I32(library))
                    return false;
                libraryRefs_.push_back(library);
            }
            metaIndex = classes_.size();
            classes_.push_back(meta);
            // Catches a repeated id among described classes, which would make later lookups
            // ambiguous. Clashes with other kinds of objects are found in Parse.
            if (FindClass(id))
                return Fail("object id " + std::to_string(id) + " defined twice");
            AddClass(id, metaIndex);
        }
        Object o;
        o.id = id;
        o.kind = Object::Kind::Class;
        o.classIndex = metaIndex;
        Define(o);

        // Copied, because nested records can add to classes_ and leave a reference dangling.
        const ClassMeta meta = classes_[metaIndex];
        // Captures the first object with the root id only. A nested object repeating that id would
        // otherwise reassign rootValues_ while the outer loop still writes to it; the repeated id
        // itself is refused in Parse.
        const bool capture = id == rootId_ && !rootCaptured_;
        if (capture) {
            rootCaptured_ = true;
            rootValues_.assign(meta.count, Slot{});
        }
        Slot ignored;
        for (std::size_t i = 0; i < meta.count; ++i) {
            // A copy for the same reason: a nested class may make members_ move.
            const MemberInfo m = members_[meta.first + i];
            // Only the root's values are kept; rootValues_ is not resized while capturing, so
            // the reference stays valid through nested records.
            Slot& v = capture ? rootValues_[i] : ignored;
            if (m.binaryType == kPrimitive) {
                if (!PrimitiveValue(m.primitive, v))
                    return false;
            } else {
                std::int64_t nulls = 0;
                // Without an element count a run of nulls is refused, as a member is always a
                // single value.
                if (!ValueRecord(v, nullptr, nulls, depth + 1))
                    return false;
            }
        }
        return true;
    }

    // Array elements that are records: values, references, nulls, or runs of nulls.
    bool RecordElements(std::int64_t count, int depth) {
        // A run of nulls counts for its length and another record for 1: five elements given as a
        // string, a run of 3 and a reference go 5, 4, 1, 0. ValueRecord refuses a run longer than
        // what is left, so the count ends at exactly 0. Each turn consumes at least one byte, so
        // an exaggerated length runs into the end of the data.
        while (count > 0) {
            Slot v;
            std::int64_t nulls = 0;
            if (!ValueRecord(v, &count, nulls, depth + 1))
                return false;
            count -= nulls > 0 ? nulls : 1;
        }
        return true;
    }

    // Steps over the elements without storing them; a caller that wants them notes pos_
    // beforehand.
    bool PrimitiveElements(std::uint8_t p, std::int64_t count) {
        if (const std::size_t size = PrimitiveSize(p)) {
            // Dividing the remaining bytes avoids an overflow in count * size: with 10 bytes left,
            // 10 / 4 allows two 32-bit elements, and a count of 3 fails.
            if (static_cast<std::uint64_t>(count) > Remaining() / size)
                return Fail("array of " + std::to_string(count) + " elements exceeds the data");
            pos_ += static_cast<std::size_t>(count) * size;
            return true;
        }
        // Chars and decimals take at least one byte each, so this bounds the loop before it
        // starts.
        if (static_cast<std::uint64_t>(count) > Remaining())
            return Fail("array of " + std::to_string(count) + " elements exceeds the data");
        for (std::int64_t i = 0; i < count; ++i) {
            Slot ignored;
            if (!PrimitiveValue(p, ignored))
                return false;
        }
        return true;
    }

    // Reads the three single-dimension forms and the general BinaryArray. Only bool arrays keep
    // the place of their elements; other contents are checked and stepped over.
    bool ArrayRecord(std::uint8_t type, std::int32_t& id, int depth) {
        Object o;
        std::int32_t length = 0;
        if (type == kArraySinglePrimitive) {
            std::uint8_t p = 0;
            if (!ObjectId(id) || !Count(length, 0, "array length") || !PrimitiveType(p))
                return false;
            if (p == kBoolean) {
                o.kind = Object::Kind::BoolArray;
                // Taken before PrimitiveElements moves pos_ past the elements. That call also
                // proves that they lie inside the input, and the object is defined only after it
                // succeeds.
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
            // The element count is the product of all lengths: 3 by 4 gives 12. Since it is capped
            // at 2^31 - 1 after each step, the next multiplication cannot overflow 64 bits.
            std::int64_t count = 1;
            for (std::int32_t i = 0; i < rank; ++i) {
                std::int32_t n = 0;
                if (!Count(n, 0, "array length"))
                    return false;
                count *= n;
                if (count > std::numeric_limits<std::int32_t>::max())
                    return Fail("array too large");
            }
            // Shapes 3 to 5 are the forms with lower bounds, which stand between the lengths and
            // the element type, one for each dimension.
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
            // The same additional information as for class members, but for the single element
            // type.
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
        // Top-level records have depth 0 and each nesting adds 1, so depth 64 is the last one
        // accepted.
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
    bool ValueRecord(Slot& v, const std::int64_t* left, std::int64_t& nulls, int depth) {
        std::uint8_t type = 0;
        // Library definitions may stand in front of the value; they are registered and the loop
        // goes on to the real record.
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
            // nulls stays 0 here, which RecordElements counts as one element.
            v.kind = Slot::Kind::Null;
            return true;
        case kMemberReference:
            v.kind = Slot::Kind::Object;
            if (!ObjectId(v.ref))
                return false;
            // Only noted: the object may be defined later in the stream.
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
            // The short form has a one-byte count, up to 255; the long one a 32-bit count.
            if (type == kObjectNullMultiple256) {
                std::uint8_t b = 0;
                if (!U8(b))
                    return false;
                n = b;
            } else if (!I32(n)) {
                return false;
            }
            // A run of 0 has to be refused, because RecordElements would take nulls == 0 for a
            // single element.
            if (n < 1 || n > *left)
                return Fail("run of " + std::to_string(n) + " nulls does not fit the array");
            v.kind = Slot::Kind::Null;
            nulls = n;
            return true;
        }
        default: {
            std::int32_t id = 0;
            if (!ObjectRecord(type, id, depth))
                return false;
            // An object written in place is recorded just like a reference to it, so Parse
            // resolves both in one way.
            v.kind = Slot::Kind::Object;
            v.ref = id;
            return true;
        }
        }
    }

    // --- the whole stream ---
    const Object* Find(std::int32_t id) const {
        // A binary search, valid only after Parse has sorted objects_ by id.
        const auto it = std::lower_bound(objects_.begin(), objects_.end(), id,
                                         [](const Object& o, std::int32_t i) { return o.id < i; });
        return it != objects_.end() && it->id == id ? &*it : nullptr;
    }

    Status Malformed() { return Status::Malformed; }

    // Works in a fixed order: header, records up to the end record, checks over the whole stream,
    // and then the root's values. Bytes after the end record are not looked at, and root is
    // written only on success.
    Status Parse(Root& root) {
        std::uint8_t type = 0;
        std::int32_t headerId = 0, major = 0, minor = 0;
        if (!U8(type))
            return Malformed();
        if (type != kHeader) {
            Fail("not a serialization header");
            return Malformed();
        }
        // The root id has to be known before the first record, as ClassRecord compares each object
        // with it to decide whose values to keep.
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
        // Sorting has put equal ids side by side, so comparing neighbours is enough.
        for (std::size_t i = 1; i < objects_.size(); ++i)
            if (objects_[i].id == objects_[i - 1].id) {
                Fail("object id " + std::to_string(objects_[i].id) + " defined twice");
                return Malformed();
            }
        // Covers references anywhere in the stream, not just those from the root.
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

        const Object* rootObject = Find(rootId_);
        if (!rootObject) {
            Fail("root object " + std::to_string(rootId_) + " not defined");
            return Malformed();
        }
        // The stream is well formed here but its root is, say, a bare array or string, hence a
        // status of its own.
        if (rootObject->kind != Object::Kind::Class) {
            Fail("the root object is not a class instance");
            return Status::NotAClass;
        }
        // rootValues_ holds exactly meta.count entries: the root id is defined once and belongs to
        // a class, so ClassRecord captured this very object.
        const ClassMeta& meta = classes_[rootObject->classIndex];
        // The root's values, references resolved to the objects they name.
        result_.resize(meta.count);
        for (std::size_t i = 0; i < meta.count; ++i) {
            const Slot& s = rootValues_[i];
            MemberValue& m = result_[i];
            m.name = members_[meta.first + i].name;
            m.value = Value{};
            m.value.kind = s.kind;
            m.value.bits = s.bits;
            // Nulls and primitives are complete already; only objects need a lookup.
            if (s.kind != Slot::Kind::Object)
                continue;
            // Objects other than strings and bool arrays keep Kind::Object and carry no content.
            const Object* o = Find(s.ref);
            if (o && o->kind == Object::Kind::String) {
                m.value.kind = Value::Kind::String;
                m.value.text = o->text;
            } else if (o && o->kind == Object::Kind::BoolArray) {
                m.value.kind = Value::Kind::BoolArray;
                m.value.elements = in_.subspan(o->arrayOffset, o->arrayLength);
            }
        }
        root.className = meta.name;
        root.members = result_;
        return Status::Ok;
    }

    std::span<const std::uint8_t> in_;
    // The next unread byte, never beyond in_.size().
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
    std::vector<Slot>& rootValues_;
    std::vector<MemberValue>& result_;
    // May be null; consulted only for class records that come without member types.
    const ClassLayout* known_;
};

} // namespace

// Decodes any stream the Decoder understands. known may be null, and then class records without
// type information are refused if they have members.
Status Read(std::span<const std::uint8_t> bytes, const ClassLayout* known, Root& root,
            std::string* error) {
    // One per thread, so parallel calls do not disturb each other, while a second call on the same
    // thread overwrites the lists behind the previous root.
    thread_local Scratch scratch;
    // The previous root's views point into the lists, so they are trimmed only now.
    scratch.Trim();
    scratch.Clear();
    Decoder decoder(bytes, known, scratch);
    return decoder.Run(root, error);
}

namespace {

// The writer's own layout, read straight through. The first difference from it gives up, and
// the caller hands the stream to the general reader, which agrees with this on every stream
// this accepts.
class LayoutReader {
public:
    explicit LayoutReader(std::span<const std::uint8_t> in) : in_(in) {}

    // Fills values in member order. After a false they may be partly written and must not be used.
    bool Read(const ClassLayout& layout, std::span<Value> values) {
        const auto prefix = layout.Prefix();
        const auto members = layout.Members();
        // The length is tested before memcmp, which would otherwise read past a short input. An
        // equal prefix settles header, library, class and member types at once.
        if (values.size() != members.size() || in_.size() < prefix.size() ||
            std::memcmp(in_.data(), prefix.data(), prefix.size()) != 0)
            return false;
        pos_ = prefix.size();
        // Strings and arrays are numbered from 3 in member order, and a null takes no number: a
        // string, a null and an array get 3, none and 4.
        std::int32_t nextId = kFirstValueId;
        // Arrays follow the class record in the order they were referenced.
        std::size_t arrays = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            Value& v = values[i];
            v = Value{};
            switch (members[i].type) {
            case Type::Int32: {
                std::int32_t n = 0;
                if (!Int(n))
                    return false;
                v.kind = Value::Kind::Signed;
                // Widened with its sign, so the bits match what Decoder stores for the same value.
                v.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(n));
                break;
            }
            case Type::Int64: {
                std::int64_t n = 0;
                if (!Int(n))
                    return false;
                v.kind = Value::Kind::Signed;
                v.bits = static_cast<std::uint64_t>(n);
                break;
            }
            case Type::Boolean: {
                std::uint8_t b = 0;
                if (!U8(b))
                    return false;
                v.kind = Value::Kind::Bool;
                v.bits = b != 0;
                break;
            }
            case Type::String: {
                std::uint8_t tag = 0;
                if (!U8(tag))
                    return false;
                if (tag == kObjectNull) {
                    v.kind = Value::Kind::Null;
                    break;
                }
                std::int32_t id = 0;
                // The order matters: the id is compared only once it has been read, and the text
                // starts right after it.
                if (tag != kBinaryObjectString || !Int(id) || id != nextId++ || !String(v.text))
                    return false;
                v.kind = Value::Kind::String;
                break;
            }
            case Type::BooleanArray: {
                std::uint8_t tag = 0;
                if (!U8(tag))
                    return false;
                if (tag == kObjectNull) {
                    v.kind = Value::Kind::Null;
                    break;
                }
                std::int32_t ref = 0;
                if (tag != kMemberReference || !Int(ref) || ref != nextId++)
                    return false;
                v.kind = Value::Kind::BoolArray;
                v.bits = static_cast<std::uint32_t>(ref); // until the array is read
                ++arrays;
                break;
            }
            }
        }
        // Second pass: reads the array bodies behind the class record and stops once all announced
        // ones are found.
        for (std::size_t i = 0; arrays > 0 && i < members.size(); ++i) {
            Value& v = values[i];
            // Null arrays have no body in the stream.
            if (members[i].type != Type::BooleanArray || v.kind != Value::Kind::BoolArray)
                continue;
            std::int32_t id = 0, length = 0;
            std::uint8_t record = 0, type = 0;
            // Checks tag, id, length and element type in stream order. A negative length is
            // refused before the cast to size_t, which would turn it into a huge number.
            if (!U8(record) || record != kArraySinglePrimitive || !Int(id) ||
                id != static_cast<std::int32_t>(v.bits) || !Int(length) || length < 0 ||
                !U8(type) || type != kBoolean ||
                static_cast<std::size_t>(length) > in_.size() - pos_)
                return false;
            v.elements = in_.subspan(pos_, static_cast<std::size_t>(length));
            // Removes the borrowed id, so the value looks the same as one from Decoder.
            v.bits = 0;
            pos_ += static_cast<std::size_t>(length);
            --arrays;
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
    // Assembles the bytes in an unsigned type, low byte first, and converts at the end, so
    // negative numbers need no extra step.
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
    // Must keep the same length limits as Decoder::String, or the two readers would disagree on
    // some streams.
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

// A false only says that the stream differs from this layout; it may still be valid for Read,
// which also gives a reason when it fails.
bool ReadLayout(std::span<const std::uint8_t> bytes, const ClassLayout& layout,
                std::span<Value> values) {
    return LayoutReader(bytes).Read(layout, values);
}

} // namespace dl::nrbf
