#pragma once

#include <cstdint>

namespace msexport {

// The integration library's parameter block: opaque here, filled by loading a named set.
struct IntegrationParams {
    std::uint8_t bytes[3280];
};

static_assert(sizeof(IntegrationParams) == 3280);

}  // namespace msexport
