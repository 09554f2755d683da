#pragma once

#include <cstddef>
#include <cstdint>

namespace msexport {

// The raw-data library's statistics of one scan; the program reads only its point count.
struct ScanStats {
    std::uint8_t leading[20];
    std::int32_t pointCount;
    std::uint8_t rest[228];
};

static_assert(sizeof(ScanStats) == 252);
static_assert(offsetof(ScanStats, pointCount) == 20);

}  // namespace msexport
