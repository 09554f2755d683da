#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hostkit {

// Standard base64 into a reused buffer, resized to the decoded length. White space is skipped;
// padding is optional but must be right. ReadError on anything else. With `atMost`, stops once that
// many bytes are out (a few more may be), leaving the rest unchecked: for a text that decoded whole
// before.
void DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out, std::string_view context,
                  std::size_t atMost = SIZE_MAX);

}  // namespace hostkit
