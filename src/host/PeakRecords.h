#pragma once

#include <cstddef>
#include <cstdint>

namespace msexport {

// The integration library's parameter block: opaque here, filled by loading a named set.
struct IntegrationParams {
    std::uint8_t bytes[3280];
};

static_assert(sizeof(IntegrationParams) == 3280);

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
