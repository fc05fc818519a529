#pragma once
// The local save file's encoding: one PlayerData object in the .NET binary serialisation format
// (MS-NRBF), so a save can be read and written by a .NET program whose record class is named
// PlayerData. The writer emits a fixed layout; the reader accepts any well-formed stream for
// the class and turns everything else into a decode failure with a reason. This is the mapping
// of the record's members (kPlayerDataMembers) onto the format; the format itself is in
// NrbfWriter.h and NrbfReader.h.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "progression/PlayerData.h"

namespace dl {

// The name of the code library every file we write attributes the class to. Readers (ours and
// .NET's with a name binder) do not compare it.
inline constexpr std::string_view kPlayerDataLibraryName =
    "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

// Replaces the content of `out` with the encoded record.
void EncodePlayerData(const PlayerData& data, std::vector<std::uint8_t>& out);
[[nodiscard]] std::vector<std::uint8_t> EncodePlayerData(const PlayerData& data);

enum class DecodeStatus {
    Ok,
    OtherType, // a well-formed stream whose root object is not a PlayerData
    Malformed, // not a well-formed stream (truncated, inconsistent, or not MS-NRBF at all)
};

// Decodes one PlayerData. Members are matched by name: absent ones stay zero, false or absent,
// unknown ones are skipped. Integer members accept any integer type whose value fits. On
// anything but Ok, `out` is left as it was and `error` (if given) says why, with the offset.
DecodeStatus DecodePlayerData(std::span<const std::uint8_t> bytes, PlayerData& out,
                              std::string* error = nullptr);

namespace detail {
// The same without the shortcut for our own layout; tests check the two always agree.
DecodeStatus DecodePlayerDataGeneral(std::span<const std::uint8_t> bytes, PlayerData& out,
                                     std::string* error = nullptr);
} // namespace detail

} // namespace dl
