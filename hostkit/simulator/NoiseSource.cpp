/*
 * Expands one 64-bit seed into four state words, then steps those words to produce a repeatable
 * stream of doubles.
 */
#include "NoiseSource.h"

#include <bit>

namespace hostkit::simulator {

namespace {

std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

// Each SplitMix call advances the local seed, so the four words differ. Members initialise in
// declaration order, which fixes which word gets which value.
NoiseSource::NoiseSource(std::uint64_t seed)
    : s0_(SplitMix(seed)), s1_(SplitMix(seed)), s2_(SplitMix(seed)), s3_(SplitMix(seed)) {}

double NoiseSource::NextUnit() {
    const std::uint64_t result = s0_ + s3_;
    const std::uint64_t t = s1_ << 17;
    s2_ ^= s0_;
    s3_ ^= s1_;
    s1_ ^= s2_;
    s0_ ^= s3_;
    s2_ ^= t;
    s3_ = std::rotl(s3_, 45);
    // The top 53 bits fill a double's mantissa exactly.
    return static_cast<double>(result >> 11) * 0x1.0p-53;
}

}  // namespace hostkit::simulator
