/*
 * Opens a report file under a share mode that admits no second writer, and can keep that claim
 * alive after the stream is closed. OpenAsSoleWriter drops this process's own claim on the path,
 * opens the file, checks its kind, empties it and wraps the handle in a C stream.
 * HoldClaimUntilExit duplicates the handle into a process-wide list, where a later open of the
 * same path finds and closes it.
 */
#include "platform/SoleWriter.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileRecovery.h"

namespace msexport::platform {

namespace {

// A claim is found again by its absolute path, compared without regard to case, so a relative and
// a full spelling of one name can match.
struct HeldClaim {
    HANDLE handle;
    std::string absolutePath;
};

std::vector<HeldClaim>& HeldClaims() {
    static std::vector<HeldClaim> claims;
    return claims;
}

[[noreturn]] void ThrowCause(const std::string& cause) {
    throw std::runtime_error(cause);
}

// In the C runtime's words where it has them, as the file was opened before.
[[noreturn]] void ThrowOpenFailure(DWORD code) {
    switch (code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            ThrowCause("another run is writing it, or another program holds it open");
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            ThrowCause(std::strerror(ENOENT));
        case ERROR_ACCESS_DENIED:
            ThrowCause(std::strerror(EACCES));
        default:
            ThrowCause("system error " + std::to_string(code));
    }
}

const char* KindOf(DWORD type) {
    switch (type) {
        case FILE_TYPE_CHAR:
            return "a character device";
        case FILE_TYPE_PIPE:
            return "a pipe";
        default:
            return "not a plain file";
    }
}

// This process may open a file it still holds again (a report written twice in one process).
void ReleaseHeldClaim(const std::string& absolutePath) {
    std::vector<HeldClaim>& claims = HeldClaims();
    for (auto claim = claims.begin(); claim != claims.end();) {
        if (_stricmp(claim->absolutePath.c_str(), absolutePath.c_str()) == 0) {
            CloseHandle(claim->handle);
            // Erasing yields the next element, so the iterator advances only in the other branch.
            claim = claims.erase(claim);
        } else {
            ++claim;
        }
    }
}

}  // namespace

// Write access is not shared: a second writer's open fails while this handle, or a copy of it,
// is open. Readers may still look at the file.
std::FILE* OpenAsSoleWriter(const std::string& path) {
    // This must precede the open: a held handle still has write access, which the new open does
    // not share, so it would be refused as if another run were writing.
    ReleaseHeldClaim(AbsoluteFileName(path));
    // OPEN_ALWAYS creates a missing file but leaves an existing one's content alone, so a refused
    // file is not changed.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ThrowOpenFailure(GetLastError());
    }
    const DWORD type = GetFileType(file);
    if (type != FILE_TYPE_DISK) {
        CloseHandle(file);
        ThrowCause(std::string("it is ") + KindOf(type) + ", not a regular file");
    }
    // The position of a newly opened handle is 0, so ending the file here empties it.
    if (!SetEndOfFile(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        ThrowCause("system error " + std::to_string(code));
    }
    // From here the descriptor owns the handle, and once _fdopen succeeds the stream owns the
    // descriptor. Each failure path therefore closes just the outermost owner.
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(file);
        ThrowCause(std::strerror(errno));
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) {
        _close(descriptor);
        ThrowCause(std::strerror(errno));
    }
    return stream;
}

// Must be called while `file` is still open, as the handle is taken from it. The duplicate refers
// to the same open file, so the share mode stays in force after the stream closes.
void HoldClaimUntilExit(std::FILE* file, const std::string& path) {
    const auto own = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    HANDLE held = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &held, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        ThrowCause("system error " + std::to_string(GetLastError()));
    }
    HeldClaims().push_back({held, AbsoluteFileName(path)});
}

}  // namespace msexport::platform
