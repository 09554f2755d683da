#pragma once

#include <optional>
#include <string_view>

namespace hostkit {

// "ANALOG n" (any case, spaces trimmed, n >= 1): the channel n, the n-th stored chromatogram that
// is neither a TIC nor a base-peak chromatogram. Nothing for any other text.
std::optional<int> ParseAnalogText(std::string_view text);

}  // namespace hostkit
