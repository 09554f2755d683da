#pragma once

#include <cstdint>
#include <string_view>

#include "ByteSource.h"

namespace hostkit {

// Whether the SHA-1 of the data's first `length` bytes is `expectedHex` (40 hexadecimal digits,
// either case), as an indexed file's <fileChecksum> states it of everything before its value.
// ReadError when the data cannot be read.
bool ChecksumMatches(const ByteSource& source, std::uint64_t length, std::string_view expectedHex);

}  // namespace hostkit
