#pragma once

// The words error lines use for a file that is not a regular one (POSIX).

#include <sys/stat.h>

namespace common {

// "a FIFO", "a directory", "a character device", "a block device", "a socket"; null for any
// other kind.
inline const char* FileKindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return nullptr;
}

}  // namespace common
