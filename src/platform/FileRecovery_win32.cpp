/*
 * Makes file names absolute and repairs the end of an existing file with Win32 calls.
 * RewriteFileEnd moves the file pointer, writes in a loop, then moves it again to set the length.
 * Failures throw with the system's error number, and OwnedHandle closes the file on each way out.
 */
#include "platform/FileRecovery.h"

#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/OwnedHandle_win32.h"

namespace msexport::platform {

namespace {

[[noreturn]] void ThrowLastError(const char* action) {
    throw std::runtime_error(std::string(action) + " (system error " +
                             std::to_string(GetLastError()) + ")");
}

void MoveTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) {
        ThrowLastError("cannot move in it");
    }
}

}  // namespace

// Narrow names in the system's code page, as the C runtime opened the file.
std::string AbsoluteFileName(const std::string& path) {
    std::string absolute(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(absolute.size()),
                                              absolute.data(), nullptr);
        if (length == 0) {
            ThrowLastError("cannot make its name absolute");
        }
        // On success the returned length leaves out the terminating NUL; when the buffer is too
        // small it is the size needed, NUL included. A 300-character result thus first gives 301
        // against 260, the string grows to 301, and the next call returns 300, which fits.
        if (length < absolute.size()) {
            absolute.resize(length);
            return absolute;
        }
        absolute.resize(length);
    }
}

void RewriteFileEnd(const char* path, std::uint64_t offset, const char* bytes, std::size_t count,
                    std::uint64_t end) {
    // OPEN_EXISTING makes a missing file an error instead of creating one. Sharing all access lets
    // the open succeed beside other handles that permit writing.
    const OwnedHandle file(CreateFileA(path, GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        ThrowLastError("cannot open it");
    }
    MoveTo(file.Get(), offset);
    std::size_t done = 0;
    while (done < count) {
        DWORD wrote = 0;
        if (!WriteFile(file.Get(), bytes + done, static_cast<DWORD>(count - done), &wrote,
                       nullptr) ||
            wrote == 0) {
            ThrowLastError("cannot write to it");
        }
        done += wrote;
    }
    // SetEndOfFile cuts or extends at the current file pointer, which the writes left at offset +
    // count, so it must be moved to end first.
    MoveTo(file.Get(), end);
    if (!SetEndOfFile(file.Get())) {
        ThrowLastError("cannot cut it");
    }
}

}  // namespace msexport::platform
