#pragma once

#include <cstddef>
#include <cstdint>

namespace msexport {

// One integrated peak as the integration library lays it out in its result block. The program
// reads the top, the height and the area; every other byte is the library's.
struct PeakRecord {
    std::uint8_t leading[24];
    float top;
    float height;
    std::uint8_t middle[8];
    float area;
    std::uint8_t rest[68];
};

static_assert(sizeof(PeakRecord) == 112);
static_assert(offsetof(PeakRecord, top) == 24);
static_assert(offsetof(PeakRecord, height) == 28);
static_assert(offsetof(PeakRecord, area) == 40);

}  // namespace msexport
