/*
 * Records which standard handles the process was started with, fills missing C runtime descriptors
 * with the null device, and chooses where an error line goes. OpenStandardStreams must run first:
 * the other two public functions read the array it fills, which holds only nulls until then.
 */
#include "platform/StandardStreams.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/StandardHandles_win32.h"

namespace msexport::platform {

namespace {

// Ordered so that the index is also the C runtime's descriptor number; given[2] therefore belongs
// to standard error.
constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
constexpr const char* kEventSource = "msexport";
constexpr DWORD kFailedRunEvent = 1;

HANDLE given[3] = {};

// A handle value can be present yet stale, so its file type is asked for as well.
bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The C runtime's descriptor 0, 1 or 2 has no file behind it (a windows-subsystem program, or a
// console one started without the handle).
bool DescriptorMissing(int descriptor) {
    // -1 marks an invalid descriptor, -2 one with no stream attached.
    const intptr_t handle = _get_osfhandle(descriptor);
    return handle == -1 || handle == -2;
}

// An unattended failure must never be silent: without standard error, the Application log.
void ReportToEventLog(const std::string& line) {
    HANDLE source = RegisterEventSourceA(nullptr, kEventSource);
    if (source == nullptr) {
        return;
    }
    const char* strings[] = {line.c_str()};
    ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, kFailedRunEvent, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

}  // namespace

HANDLE GivenStandardHandle(DWORD which) {
    for (int i = 0; i < 3; ++i) {
        if (kStandardHandles[i] == which) {
            return given[i];
        }
    }
    return nullptr;
}

void OpenStandardStreams() {
    // All three handles are recorded before any descriptor is opened, so the null device cannot be
    // taken for a handle the parent gave.
    for (int i = 0; i < 3; ++i) {
        const HANDLE handle = GetStdHandle(kStandardHandles[i]);
        given[i] = Usable(handle) ? handle : nullptr;
    }
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (DescriptorMissing(descriptor)) {
            const int opened = _open("NUL", descriptor == 0 ? _O_RDONLY : _O_WRONLY);
            // _open takes the lowest free descriptor, usually the missing one itself; otherwise
            // the file is duplicated onto it and the extra descriptor closed.
            if (opened >= 0 && opened != descriptor) {
                _dup2(opened, descriptor);
                _close(opened);
            }
        }
    }
}

void ReportErrorLine(const char* what) {
    // Tests the recorded handle, not stderr, which may by now lead to the null device and would
    // swallow the line.
    if (given[2] == nullptr) {
        ReportToEventLog(std::string("msexport: error: ") + what);
        return;
    }
    std::fprintf(stderr, "msexport: error: %s\n", what);
    std::fflush(stderr);
}

}  // namespace msexport::platform
