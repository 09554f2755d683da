#pragma once

// Sizes of the synthetic acquisition the benchmark host serves, taken from its environment so one
// build measures any size.

#include <cstdint>
#include <cstdlib>

namespace synthetic {

inline std::int32_t Setting(const char* name, std::int32_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? static_cast<std::int32_t>(std::strtol(text, nullptr, 10)) : fallback;
}

inline std::int32_t Functions() {
    return Setting("SYNTHHOST_FUNCTIONS", 1);
}
inline std::int32_t ScansPerFunction() {
    return Setting("SYNTHHOST_SCANS", 1000);
}
inline std::int32_t PointsPerScan() {
    return Setting("SYNTHHOST_POINTS", 1000);
}
inline std::int32_t PeaksPerCall() {
    return Setting("SYNTHHOST_PEAKS", 10);
}

// A cheap deterministic spread of values with varied digits, so formatting is not flattered by
// repeated numbers.
inline float Value(std::uint32_t seed, float scale) {
    seed = seed * 1664525U + 1013904223U;
    return static_cast<float>(seed >> 8) * (scale / 16777216.0F);
}

}  // namespace synthetic
