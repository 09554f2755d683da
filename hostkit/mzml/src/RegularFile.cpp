/*
 * Opens a path for reading only if it proves to be a regular file, then reads it by position. Kind
 * and size come from the open descriptor, not from a second look at the path, so the file that was
 * checked is the file that is read. Reads go through pread, which leaves the file offset alone, so
 * duplicates sharing that offset do not disturb each other.
 */
#include "hostkit/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/FileKind.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

std::string SystemCause() {
    return std::strerror(errno);
}

const char* KindOf(mode_t mode) {
    const char* kind = common::FileKindOf(mode);
    return kind != nullptr ? kind : "of an unknown kind";
}

}  // namespace

int OpenRegularFile(const std::string& path, struct stat& status) {
    // Without O_NONBLOCK the open itself would wait for a FIFO's writer, before any check.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        throw ReadError(path + ": cannot open: " + SystemCause());
    }
    if (::fstat(descriptor, &status) != 0) {
        // close may overwrite errno, so the cause is taken before it.
        const std::string cause = SystemCause();
        ::close(descriptor);
        throw ReadError(path + ": cannot open: " + cause);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw ReadError(path + ": not a regular file (" + KindOf(status.st_mode) + ")");
    }
    // O_NONBLOCK was wanted for the open only. If the flags cannot be read, the descriptor is kept
    // as it is.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0) {
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    }
    return descriptor;
}

RegularFile::RegularFile(const std::filesystem::path& path) : path_(path.string()) {
    struct stat status {};
    descriptor_ = OpenRegularFile(path_, status);
    size_ = static_cast<std::uint64_t>(status.st_size);
}

RegularFile::~RegularFile() {
    ::close(descriptor_);
}

int RegularFile::DuplicateDescriptor() const {
    // The object keeps no record of the duplicate: the caller must close it, and it stays usable
    // after this object is gone.
    const int duplicate = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
        throw ReadError(path_ + ": cannot open: " + SystemCause());
    }
    return duplicate;
}

std::size_t ReadAt(int descriptor, std::uint64_t offset, std::span<char> out,
                   const std::string& path) {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return less than asked, so each round continues behind the bytes already read.
        // Only a return of zero, the end of the file, gives a short count.
        const ssize_t got = ::pread(descriptor, out.data() + done, out.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw ReadError(path + ": read failed: " + SystemCause());
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t RegularFile::ReadAt(std::uint64_t offset, std::span<char> out) const {
    return hostkit::ReadAt(descriptor_, offset, out, path_);
}

}  // namespace hostkit
