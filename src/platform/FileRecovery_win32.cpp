#include "platform/FileRecovery.h"

#include <io.h>
#include <windows.h>

#include <stdexcept>
#include <string>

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

bool Identify(HANDLE file, std::uint64_t& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information)) {
        return false;
    }
    volume = information.dwVolumeSerialNumber;
    index =
        (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

// The slot lies in memory the worker could have garbled: its handle is used only when it is a
// disk file of this process and the very file the slot names.
HANDLE OfferedFileOf(const ReportSlot& slot) {
    const auto file = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(slot.supervisorHandle));
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    if (slot.supervisorHandle == 0 || !Identify(file, volume, index) || volume != slot.fileVolume ||
        index != slot.fileIndex) {
        throw std::runtime_error("the worker never handed it over");
    }
    return file;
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

// The worker, started with inheritance, finds this process's handle at the same value.
FileChannel OpenFileChannel() {
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self,
                         PROCESS_DUP_HANDLE, TRUE, 0)) {
        ThrowLastError("cannot make the channel for the report files");
    }
    return {static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(self)), -1};
}

void CloseReceiveEnd(const FileChannel& /*channel*/) {}

void CloseOfferEnd(const FileChannel& /*channel*/) {}

// The supervisor's copy keeps the file open, and its write access unshared, until the supervisor
// ends: no second run takes the report before this run is over.
void OfferToSupervisor(std::FILE* file, std::int64_t offerEnd, ReportSlot& slot) {
    const auto own = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    const auto supervisor = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(offerEnd));
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    if (!Identify(own, volume, index)) {
        ThrowLastError("cannot tell which file it is");
    }
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, supervisor, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        ThrowLastError("cannot hand it to the supervising process");
    }
    slot.fileVolume = volume;
    slot.fileIndex = index;
    slot.supervisorHandle = reinterpret_cast<std::uintptr_t>(copy);
}

void RewriteFileEnd(const ReportSlot& slot, std::int64_t /*receiveEnd*/, std::uint64_t offset,
                    const char* bytes, std::size_t count, std::uint64_t end) {
    const HANDLE file = OfferedFileOf(slot);
    MoveTo(file, offset);
    std::size_t done = 0;
    while (done < count) {
        DWORD wrote = 0;
        if (!WriteFile(file, bytes + done, static_cast<DWORD>(count - done), &wrote, nullptr) ||
            wrote == 0) {
            ThrowLastError("cannot write to it");
        }
        done += wrote;
    }
    MoveTo(file, end);
    if (!SetEndOfFile(file)) {
        ThrowLastError("cannot cut it");
    }
}

}  // namespace msexport::platform
