#pragma once

#include <cstddef>
#include <cstdint>

namespace msexport {

// The raw-data library's header of a data file. Its description part is the library's own; the
// program reads only the number of acquisition functions.
struct RawHeader {
    std::uint8_t description[7120];
    std::int16_t functionCount;
    std::uint8_t trailing[2];
};

static_assert(sizeof(RawHeader) == 7124);
static_assert(offsetof(RawHeader, functionCount) == 7120);
static_assert(offsetof(RawHeader, trailing) == 7122);

// The raw-data library's statistics of one scan; the program reads only its point count.
struct ScanStats {
    std::uint8_t leading[20];
    std::int32_t pointCount;
    std::uint8_t rest[228];
};

static_assert(sizeof(ScanStats) == 252);
static_assert(offsetof(ScanStats, pointCount) == 20);

}  // namespace msexport
