/*
 * Makes file names absolute and repairs the end of an existing file with POSIX calls. Failures go
 * through ThrowErrno, which reads errno, so no other call may change errno before it.
 */
#include "platform/FileRecovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace msexport::platform {

namespace {

[[noreturn]] void ThrowErrno(const char* action) {
    throw std::runtime_error(std::string(action) + ": " + std::strerror(errno));
}

}  // namespace

std::string AbsoluteFileName(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    // 4096 is only a first guess: ERANGE means the directory's name did not fit, and the buffer
    // doubles to 8192, 16384 and so on.
    std::vector<char> directory(4096);
    while (getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) {
            ThrowErrno("cannot read the current directory");
        }
        directory.resize(directory.size() * 2);
    }
    return std::string(directory.data()) + "/" + path;
}

void RewriteFileEnd(const char* path, std::uint64_t offset, const char* bytes, std::size_t count,
                    std::uint64_t end) {
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        ThrowErrno("cannot open it");
    }
    // pwrite may take fewer bytes than asked: if 60 of 100 go out, the next round writes the
    // remaining 40 at offset + 60.
    std::size_t done = 0;
    while (done < count) {
        const ssize_t wrote =
            pwrite(file, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            // close may overwrite errno, so the write's own code is put back before the message is
            // built.
            const int code = errno;
            close(file);
            errno = code;
            ThrowErrno("cannot write to it");
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (ftruncate(file, static_cast<off_t>(end)) != 0) {
        const int code = errno;
        close(file);
        errno = code;
        ThrowErrno("cannot cut it");
    }
    close(file);
}

}  // namespace msexport::platform
