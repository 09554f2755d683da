#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hostkit {

// Standard-alphabet base64 into a reused buffer (resized to the decoded length). White space is
// skipped; padding is optional but must be right when present. ReadError on anything else.
void DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::string_view context);

}  // namespace hostkit
