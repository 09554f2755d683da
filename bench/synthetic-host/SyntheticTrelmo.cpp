/*
 * Answers the integration calls without integrating: loading parameters reports success and leaves
 * the block alone, and the peak search ignores its trace and returns as many 112-byte records as
 * the settings ask for. The records travel in a global memory block whose handle passes to the
 * caller, who frees it.
 */
#include <cstdint>
#include <cstring>

#include "SyntheticSettings.h"
#include "platform/GlobalMemoryApi.h"

#define SYNTH_EXPORT extern "C" __attribute__((visibility("default")))

SYNTH_EXPORT std::int16_t PeakLoadParams(char*, void*) {
    return 1;
}

SYNTH_EXPORT std::int16_t PeakFindInTrace(std::uint32_t, void*, void*, std::uint32_t* handle,
                                          std::int32_t* count, std::int32_t*, void*, std::int32_t,
                                          std::int32_t, std::int32_t) {
    const std::int32_t peaks = synthetic::PeaksPerCall();
    const std::uint32_t block = GlobalAlloc(GMEM_MOVEABLE, static_cast<std::size_t>(peaks) * 112);
    auto* bytes = static_cast<char*>(GlobalLock(block));
    for (std::int32_t k = 0; k < peaks; ++k) {
        const float values[] = {static_cast<float>(k) * 0.05F,
                                synthetic::Value(static_cast<std::uint32_t>(k), 5.0e5F),
                                synthetic::Value(static_cast<std::uint32_t>(k) + 1U, 9.0e6F)};
        // Peak 2 starts at byte 224, so its three floats land at 248, 252 and 264.
        std::memcpy(bytes + static_cast<std::size_t>(k) * 112 + 24, &values[0], 4);
        std::memcpy(bytes + static_cast<std::size_t>(k) * 112 + 28, &values[1], 4);
        std::memcpy(bytes + static_cast<std::size_t>(k) * 112 + 40, &values[2], 4);
    }
    // Unlocked before the handle goes out; the caller takes its own lock to read.
    GlobalUnlock(block);
    *handle = block;
    *count = peaks;
    return 1;
}
