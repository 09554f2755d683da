#pragma once

#include <cstdio>
#include <string>

namespace msexport::platform {

// Opens the report file at `path` for writing as its one writer, creating it where it is missing:
// without blocking and without truncating, it refuses anything but a regular file, claims the file
// for this process (Linux: an exclusive lock; Windows: no write access shared), and only then
// empties it. A second run of the same acquisition is thus refused before it changes a byte of
// the first run's file. Throws the cause, for a message naming the file.
std::FILE* OpenAsSoleWriter(const std::string& path);

// Keeps the file claimed after `file` is closed, until this process ends or opens the same file
// again (by `path`, the name it was opened by): no other run may rewrite a finished report while
// the run that wrote it goes on.
void HoldClaimUntilExit(std::FILE* file, const std::string& path);

}  // namespace msexport::platform
