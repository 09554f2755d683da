/*
 * Serves a made-up acquisition with no file behind it: the counts come from the synthetic settings
 * and the arrays are filled by formula, so repeated runs see the same values. A caller takes the
 * function, scan and point counts first and sizes its buffers by them, since the filling loops
 * write as many values as they are told to.
 */
#include <cstdint>
#include <cstring>

#include "SyntheticSettings.h"

#define SYNTH_EXPORT extern "C" __attribute__((visibility("default")))

SYNTH_EXPORT std::int16_t RawLoadHeader(void*, char* header) {
    const auto count = static_cast<std::int16_t>(synthetic::Functions());
    // Copied as two bytes, so the address in the caller's header needs no alignment; the rest of
    // the header stays as it was.
    std::memcpy(header + 7120, &count, sizeof count);
    return 1;
}

SYNTH_EXPORT std::int32_t RawFunctionScanCount(void*) {
    return synthetic::ScansPerFunction();
}

SYNTH_EXPORT void RawLoadScanStats(void*, std::int32_t, std::int32_t, char* stats) {
    const std::int32_t points = synthetic::PointsPerScan();
    std::memcpy(stats + 20, &points, sizeof points);
}

SYNTH_EXPORT void RawLoadSpectrum(void*, std::int32_t scan, std::int32_t, std::int32_t,
                                  std::int32_t points, float* mz, float* intensity) {
    for (std::int32_t i = 0; i < points; ++i) {
        mz[i] = 50.0F + static_cast<float>(i) * 0.0137F;
        // Scan 1 starts at seed 7919 and scan 2 at 15838, so neighbouring scans share no seed up
        // to 7919 points.
        intensity[i] = synthetic::Value(static_cast<std::uint32_t>(scan * 7919 + i), 250000.0F);
    }
}

SYNTH_EXPORT std::int32_t RawLoadTrace(void*, char*, std::int32_t, std::int32_t, std::int32_t scans,
                                       float* time, float* intensity, float* scan) {
    for (std::int32_t j = 0; j < scans; ++j) {
        time[j] = static_cast<float>(j) * 0.0125F;
        intensity[j] = synthetic::Value(static_cast<std::uint32_t>(j), 9.0e6F);
        scan[j] = static_cast<float>(j + 1);
    }
    return scans;
}

SYNTH_EXPORT std::int16_t RawIsAnalogText(char*) {
    return 0;
}

SYNTH_EXPORT std::int16_t RawMassesFromText(char*, float* slots, std::int32_t, std::int32_t*) {
    slots[0] = 44.0F;
    return 1;
}
