#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace msexport::platform {

// The absolute name of a file just opened by `path`, resolved against the current directory now,
// so that another process (or this one after a library changed directory) finds the same file.
std::string AbsoluteFileName(const std::string& path);

// Writes `count` bytes at `offset` of the existing file and ends the file at `end`: what a worker
// that died left of a report file is made into the lines it had finished. Throws naming the cause.
void RewriteFileEnd(const char* path, std::uint64_t offset, const char* bytes, std::size_t count,
                    std::uint64_t end);

}  // namespace msexport::platform
