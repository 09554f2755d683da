#pragma once

#include <cstdint>
#include <string_view>

#include "ByteSource.h"

namespace hostkit {

// Whether the SHA-1 of the first `length` bytes is `expectedHex` (40 hex digits, either case), as
// an indexed file's <fileChecksum> gives it. ReadError when the data cannot be read.
bool ChecksumMatches(const ByteSource& source, std::uint64_t length, std::string_view expectedHex);

}  // namespace hostkit
