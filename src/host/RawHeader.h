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

}  // namespace msexport
