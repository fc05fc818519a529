#pragma once
// A date and time as 100 ns ticks from 0001-01-01 00:00:00 (proleptic Gregorian) plus a kind.
// Its 64-bit stored form keeps the ticks in bits 0-61 and the kind in bits 62-63, the layout
// .NET programs use, so saves stay interchangeable.
#include <cstdint>

namespace dl {

struct Timestamp {
    enum class Kind : std::uint8_t { Unspecified = 0, Utc = 1, Local = 2 };

    std::int64_t ticks = 0; // 0 with Unspecified is "never"
    Kind kind = Kind::Unspecified;

    // The current UTC time.
    [[nodiscard]] static Timestamp NowUtc();
    [[nodiscard]] static Timestamp Never() { return {}; }
    // The stored form: ticks in bits 0-61, kind in bits 62-63, read back unchanged. A kind field
    // of 3 (never written by us) reads as Local, as .NET reads it.
    [[nodiscard]] static Timestamp FromBinary(std::int64_t binary);
    [[nodiscard]] std::int64_t ToBinary() const;
    [[nodiscard]] bool IsNever() const { return ticks == 0 && kind == Kind::Unspecified; }
    // The same instant as local wall-clock time (kind Local); the never timestamp and a
    // timestamp that is already Local come back unchanged.
    [[nodiscard]] Timestamp ToLocal() const;

    // Comparisons look at the ticks only.
    friend bool operator<(const Timestamp& a, const Timestamp& b) { return a.ticks < b.ticks; }
    friend bool operator>(const Timestamp& a, const Timestamp& b) { return a.ticks > b.ticks; }
    friend bool operator==(const Timestamp& a, const Timestamp& b) { return a.ticks == b.ticks; }
};

} // namespace dl
