/*
 * Encoding and decoding both walk kPlayerDataMembers, so the order of that table is the order of
 * the values in the file. Encoding visits each member pointer and hands the value to the writer
 * call for its type. Decoding first tries a shortcut for streams laid out as Layout() describes,
 * and falls back to a general reader that matches members by name. Both decoding paths store
 * values through Assign into a fresh local record, which replaces the caller's only after the last
 * member has been accepted.
 */
#include "progression/PlayerDataCodec.h"

#include <limits>
#include <type_traits>

#include "progression/NrbfReader.h"
#include "progression/NrbfWriter.h"
#include "progression/Printable.h"

namespace dl {
namespace {

// Written into each encoded file and compared with the root object's class on the general decoding
// path, so changing it makes existing saves decode as OtherType.
constexpr std::string_view kClassName = "PlayerData";

nrbf::Type TypeOf(MemberKind kind) {
    switch (kind) {
    case MemberKind::Int32:
        return nrbf::Type::Int32;
    case MemberKind::Int64:
        return nrbf::Type::Int64;
    case MemberKind::Bool:
        return nrbf::Type::Boolean;
    case MemberKind::String:
        return nrbf::Type::String;
    case MemberKind::BoolArray:
        return nrbf::Type::BooleanArray;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new kind lacks a case.
    return nrbf::Type::Int32;
}

// The class as every file we write lays it out.
const nrbf::ClassLayout& Layout() {
    // Built on the first call and shared afterwards; initialisation of a function's static is
    // thread-safe, so concurrent first calls are fine.
    static const nrbf::ClassLayout layout = [] {
        std::vector<nrbf::MemberLayout> members;
        for (const PlayerDataMember& m : kPlayerDataMembers)
            members.push_back({m.name, TypeOf(m.Kind())});
        return nrbf::ClassLayout(kClassName, kPlayerDataLibraryName, std::move(members));
    }();
    return layout;
}

// Applying a member pointer yields a reference, possibly const, which would match none of the
// is_same_v tests until stripped.
template <class T> using Plain = std::remove_cvref_t<T>;

// Always returns false, so a caller can report and leave in one statement. Only the name is
// escaped, because it may come from the file.
bool Fail(std::string* error, std::string_view name, std::string_view what) {
    if (error)
        *error = "member " + Printable(name) + " " + std::string(what);
    return false;
}

// Stores one value read from the stream in its member. Integer members take any integer type
// whose value fits.
bool Assign(PlayerData& d, const PlayerDataMember& m, const nrbf::Value& v, std::string* error) {
    using K = nrbf::Value::Kind;
    // The variant's alternative fixes T at compile time, so one branch is compiled per member
    // type, and the value's kind is then checked at run time.
    return std::visit(
        [&](auto field) {
            using T = Plain<decltype(d.*field)>;
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                constexpr auto lo = std::numeric_limits<T>::min();
                constexpr auto hi = std::numeric_limits<T>::max();
                bool fits = false;
                if (v.kind == K::Signed) {
                    // The bits hold a signed value in 64-bit two's complement, so the sign returns
                    // with the cast. For an Int32 member, -1 fits and 2147483648 does not.
                    const auto n = static_cast<std::int64_t>(v.bits);
                    fits = n >= lo && n <= hi;
                } else if (v.kind == K::Unsigned) {
                    // Compared as unsigned, since a cast to signed would turn values from 2^63
                    // upwards negative and let them slip under the upper bound.
                    fits = v.bits <= static_cast<std::uint64_t>(hi);
                } else {
                    return Fail(error, m.name, "is not an integer");
                }
                if (!fits)
                    return Fail(error, m.name, "is out of range");
                // The range check makes this narrowing lossless: -1 arrives as 64 one bits, and
                // its low 32 bits are still -1.
                d.*field = static_cast<T>(v.bits);
                return true;
            } else if constexpr (std::is_same_v<T, bool>) {
                if (v.kind != K::Bool)
                    return Fail(error, m.name, "is not a Boolean");
                d.*field = v.bits != 0;
                return true;
            } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                // Null leaves the member untouched, which means absent only because both decoders
                // start from a default record.
                if (v.kind == K::Null)
                    return true;
                if (v.kind != K::String)
                    return Fail(error, m.name, "is not a string");
                d.*field = std::string(v.text);
                return true;
            } else {
                if (v.kind == K::Null)
                    return true;
                if (v.kind != K::BoolArray)
                    return Fail(error, m.name, "is not a Boolean array");
                std::vector<bool> list(v.elements.size());
                for (std::size_t i = 0; i < list.size(); ++i)
                    list[i] = v.elements[i] != 0;
                d.*field = std::move(list);
                return true;
            }
        },
        m.field);
}

} // namespace

void EncodePlayerData(const PlayerData& d, std::vector<std::uint8_t>& out) {
    nrbf::Writer w(Layout(), out,
                   160 + (d.saveID ? d.saveID->size() : 0) + (d.shipList ? d.shipList->size() : 0));
    // The writer calls carry no names, so the values must follow the order of Layout(), which
    // comes from the same table. A null pointer stands for an absent string or array.
    for (const PlayerDataMember& m : kPlayerDataMembers)
        std::visit(
            [&](auto field) {
                const auto& value = d.*field;
                using T = Plain<decltype(value)>;
                if constexpr (std::is_same_v<T, std::int32_t>)
                    w.Int32(value);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    w.Int64(value);
                else if constexpr (std::is_same_v<T, bool>)
                    w.Boolean(value);
                else if constexpr (std::is_same_v<T, std::optional<std::string>>)
                    w.String(value ? &*value : nullptr);
                else
                    w.BooleanArray(value ? &*value : nullptr);
            },
            m.field);
    w.Finish();
}

std::vector<std::uint8_t> EncodePlayerData(const PlayerData& data) {
    std::vector<std::uint8_t> out;
    EncodePlayerData(data, out);
    return out;
}

namespace detail {
DecodeStatus DecodePlayerDataGeneral(std::span<const std::uint8_t> bytes, PlayerData& out,
                                     std::string* error) {
    nrbf::Root root;
    switch (nrbf::Read(bytes, &Layout(), root, error)) {
    case nrbf::Status::Ok:
        break;
    case nrbf::Status::NotAClass:
        return DecodeStatus::OtherType;
    case nrbf::Status::Malformed:
        return DecodeStatus::Malformed;
    }
    // Checked before the members, so another class that happens to share some member names is not
    // taken for a save.
    if (root.className != kClassName) {
        if (error)
            *error = "the root object is a " + Printable(root.className) + ", not a PlayerData";
        return DecodeStatus::OtherType;
    }
    PlayerData d;
    // Bit n is set once member n has been stored; saveID, at index 3, sets the value 8. A repeated
    // member is refused instead of the later value silently winning.
    std::uint32_t seen = 0;
    static_assert(kPlayerDataMembers.size() <= 32, "one bit per member");
    for (std::size_t i = 0; i < root.members.size(); ++i) {
        const nrbf::MemberValue& mv = root.members[i];
        // The stream position serves as the hint, as it equals the table index when the file keeps
        // our order.
        const int index = PlayerDataMemberIndex(mv.name, i);
        if (index < 0)
            continue; // a member this version does not know
        if (seen & (1u << index)) {
            Fail(error, mv.name, "appears twice");
            return DecodeStatus::Malformed;
        }
        seen |= 1u << index;
        if (!Assign(d, kPlayerDataMembers[static_cast<std::size_t>(index)], mv.value, error))
            return DecodeStatus::Malformed;
    }
    out = std::move(d);
    return DecodeStatus::Ok;
}
} // namespace detail

DecodeStatus DecodePlayerData(std::span<const std::uint8_t> bytes, PlayerData& out,
                              std::string* error) {
    std::array<nrbf::Value, kPlayerDataMembers.size()> values;
    // The shortcut passes no error target. When the layout differs or a value is refused, the
    // general reader starts again from the same bytes and its result and reason are what the
    // caller gets.
    if (nrbf::ReadLayout(bytes, Layout(), values)) {
        PlayerData d;
        bool ok = true;
        for (std::size_t i = 0; ok && i < values.size(); ++i)
            ok = Assign(d, kPlayerDataMembers[i], values[i], nullptr);
        if (ok) {
            out = std::move(d);
            return DecodeStatus::Ok;
        }
    }
    return detail::DecodePlayerDataGeneral(bytes, out, error);
}

} // namespace dl
