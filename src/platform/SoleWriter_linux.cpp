#include "platform/SoleWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/FileKind.h"

namespace msexport::platform {

namespace {

// A lock of flock's kind belongs to the open file description, not to the process: the worker
// and its supervisor, a fork, share it, and so does the descriptor the supervisor is handed to
// complete the file with. It lasts while any of them is open, so the file stays claimed until the
// last process of the run lets go. A lock of fcntl's classic kind belongs to one process and goes
// with any close of the file by it, which would leave the supervisor's completion unguarded.
struct HeldClaim {
    int descriptor;
    dev_t device;
    ino_t inode;
};

std::vector<HeldClaim>& HeldClaims() {
    static std::vector<HeldClaim> claims;
    return claims;
}

[[noreturn]] void ThrowCause(const std::string& cause) {
    throw std::runtime_error(cause);
}

[[noreturn]] void ThrowErrno(int code) {
    ThrowCause(std::strerror(code));
}

const char* KindOf(mode_t mode) {
    const char* kind = common::FileKindOf(mode);
    return kind != nullptr ? kind : "not a plain file";
}

[[noreturn]] void RefuseKind(mode_t mode) {
    ThrowCause(std::string("it is ") + KindOf(mode) + ", not a regular file");
}

// A FIFO without a reader and a socket are refused by the open itself, with "no such device".
[[noreturn]] void ExplainOpenFailure(const std::string& path, int code) {
    struct stat status {};
    if (code == ENXIO && stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        RefuseKind(status.st_mode);
    }
    ThrowErrno(code);
}

// This process may open a file it still holds again (a report written twice in one process).
void ReleaseHeldClaim(const struct stat& status) {
    std::vector<HeldClaim>& claims = HeldClaims();
    for (auto claim = claims.begin(); claim != claims.end();) {
        if (claim->device == status.st_dev && claim->inode == status.st_ino) {
            close(claim->descriptor);
            claim = claims.erase(claim);
        } else {
            ++claim;
        }
    }
}

// A file system without locks is written as before, unguarded, rather than not at all.
bool LocksUnsupported(int code) {
    return code == EOPNOTSUPP || code == ENOSYS || code == ENOLCK;
}

void ClaimOrRefuse(int descriptor) {
    while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        if (code == EINTR) {
            continue;
        }
        if (code == EWOULDBLOCK) {
            ThrowCause("another run is writing it");
        }
        if (!LocksUnsupported(code)) {
            ThrowErrno(code);
        }
        return;
    }
}

void EmptyForWriting(int descriptor) {
    if (ftruncate(descriptor, 0) != 0) {
        ThrowErrno(errno);
    }
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ThrowErrno(errno);
    }
}

class Descriptor {
  public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int Get() const { return descriptor_; }
    int Release() { return std::exchange(descriptor_, -1); }

  private:
    int descriptor_;
};

}  // namespace

std::FILE* OpenAsSoleWriter(const std::string& path) {
    // Non-blocking, so that a FIFO or a device cannot hold the open; no terminal becomes ours.
    Descriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (file.Get() < 0) {
        ExplainOpenFailure(path, errno);
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) {
        ThrowErrno(errno);
    }
    if (!S_ISREG(status.st_mode)) {
        RefuseKind(status.st_mode);
    }
    ReleaseHeldClaim(status);
    ClaimOrRefuse(file.Get());
    EmptyForWriting(file.Get());
    std::FILE* stream = fdopen(file.Get(), "wb");
    if (stream == nullptr) {
        ThrowErrno(errno);
    }
    file.Release();
    return stream;
}

void HoldClaimUntilExit(std::FILE* file, const std::string& /*path*/) {
    struct stat status {};
    const int held = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    if (held < 0 || fstat(held, &status) != 0) {
        ThrowErrno(errno);
    }
    HeldClaims().push_back({held, status.st_dev, status.st_ino});
}

}  // namespace msexport::platform
