/*
 * Expands one seed into two state words and reduces successive 64-bit outputs to integers and
 * floats, so the same seed and order of calls repeat the same values.
 */
#include "platform/Random.h"

namespace dl {
namespace {
// x is advanced through the reference, so the second call in Seed gives a different word.
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
} // namespace

void Random::Seed(std::uint64_t seed) {
    state_[0] = SplitMix(seed);
    state_[1] = SplitMix(seed);
}

// xorshift128+: fast, and good enough for track generation.
std::uint64_t Random::Next() {
    std::uint64_t s1 = state_[0];
    const std::uint64_t s0 = state_[1];
    state_[0] = s0;
    s1 ^= s1 << 23;
    state_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return state_[1] + s0;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive)
        return minInclusive;
    // Widened first, so the difference cannot overflow: from INT_MIN to INT_MAX the span is
    // 4294967295.
    const auto span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(Next() % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * Value();
}

float Random::Value() {
    // 24 random bits over 2^24 - 1, so both ends can come up.
    return static_cast<float>(Next() >> 40) / 16777215.0f;
}

} // namespace dl
