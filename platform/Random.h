#pragma once
// The one random source of the game. Seed it and a run replays exactly.
#include <cstdint>

namespace dl {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x5EEDu) { Seed(seed); }
    void Seed(std::uint64_t seed);

    // A whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
    [[nodiscard]] int Range(int minInclusive, int maxExclusive);
    // A number in [minInclusive, maxInclusive].
    [[nodiscard]] float Range(float minInclusive, float maxInclusive);
    // A number in [0, 1].
    [[nodiscard]] float Value();

private:
    std::uint64_t Next();
    std::uint64_t state_[2]{};
};

} // namespace dl
