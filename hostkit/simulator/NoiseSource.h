#pragma once

#include <cstdint>

namespace hostkit::simulator {

// Deterministic uniform noise. The standard library's distributions are free to differ between
// implementations, so a fixed seed would not give the same file everywhere; this generator
// (xoshiro256+, seeded through splitmix64) is fully specified here.
class NoiseSource {
  public:
    explicit NoiseSource(std::uint64_t seed);

    // Uniform in [0, 1).
    double NextUnit();

  private:
    std::uint64_t s0_;
    std::uint64_t s1_;
    std::uint64_t s2_;
    std::uint64_t s3_;
};

}  // namespace hostkit::simulator
