/*
 * Runs the export in a second copy of this same program and turns the way that copy ended into the
 * run's result. RunSupervised is entered in both processes: WorkerShare tells from the command
 * line which one it is in, so the worker goes straight to `work` while the supervisor makes the
 * record, starts the worker and waits. The record reaches the worker as an inherited mapping
 * handle. The worker is created suspended, because its id must be in the record and it must be in
 * the job before it runs.
 */
#include "platform/Supervisor.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/FileRecovery.h"
#include "platform/OwnedHandle_win32.h"
#include "platform/StandardHandles_win32.h"
#include "run/RunRecord.h"
#include "run/WorkerEnding.h"

namespace msexport::platform {

namespace {

// The worker's only argument: the inherited handle of the record's file mapping.
constexpr const char* kWorkerFlag = "--worker-record=";
// Must match kWorkerFlag: this one builds the command line, the narrow one is compared with argv.
// If they differed, the worker would take itself for a supervisor and start a worker of its own,
// and so on without end.
constexpr const wchar_t* kWideWorkerFlag = L"--worker-record=";

[[noreturn]] void ThrowLastError(const std::string& what) {
    throw std::runtime_error(what + " (system error " + std::to_string(GetLastError()) + ")");
}

SharedRun* MapShared(HANDLE mapping) {
    return static_cast<SharedRun*>(
        MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedRun)));
}

// Null unless started as a worker. A process given the flag must prove it: the handle maps a
// record that its supervisor marked, naming this very process.
SharedRun* WorkerShare(int argc, char** argv) {
    const std::size_t flagLength = std::strlen(kWorkerFlag);
    if (argc != 2 || std::strncmp(argv[1], kWorkerFlag, flagLength) != 0) {
        return nullptr;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(argv[1] + flagLength, &end, 10);
    SharedRun* shared = nullptr;
    // Turns down a flag with no digits or with trailing text: "--worker-record=12x" leaves `end`
    // at the x, so `shared` stays null and the throw below follows.
    if (end != argv[1] + flagLength && *end == '\0') {
        shared = MapShared(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)));
    }
    if (shared == nullptr || shared->record.marker != kRunRecordMarker ||
        shared->record.workerId != GetCurrentProcessId()) {
        throw std::runtime_error("started as a worker without its supervisor's record");
    }
    return shared;
}

const char* ExceptionName(DWORD code) {
    switch (code) {
        case EXCEPTION_ACCESS_VIOLATION:
            return "an access violation";
        case EXCEPTION_STACK_OVERFLOW:
            return "a stack overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO:
            return "an integer division by zero";
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "an illegal instruction";
        case EXCEPTION_IN_PAGE_ERROR:
            return "a page that could not be read in";
        case 0xC0000409:  // STATUS_STACK_BUFFER_OVERRUN, also the fast-fail exit
            return "a stack buffer overrun";
        case 0xC0000374:  // STATUS_HEAP_CORRUPTION
            return "a corrupted heap";
        default:
            return nullptr;
    }
}

// Status values with both top bits set are the system's exception and error codes.
WorkerEnd EndOf(DWORD code) {
    // 0xC0000005 has both bits and is reported as an exception; 0x80000003 has only the top one
    // and comes out as "with status 2147483651".
    if ((code & 0xC0000000U) != 0xC0000000U) {
        return {true, code, "with status " + std::to_string(code)};
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    const char* name = ExceptionName(code);
    return {false, code,
            std::string("with exception ") + hex +
                (name != nullptr ? std::string(" (") + name + ")" : std::string())};
}

// Ends the worker with the supervisor, however the supervisor ends.
HANDLE MakeBindingJob() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) {
        ThrowLastError("cannot make the job that binds the worker to this process");
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The system closes the supervisor's handles when it ends, and closing the job's last handle
    // kills the worker. The job has no security attributes, so the worker inherits no handle that
    // would keep it open. The second flag lets an unhandled exception end the worker without an
    // error box that would hold up the wait.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        ThrowLastError("cannot make the job that binds the worker to this process");
    }
    return job;
}

HANDLE InheritableStandardHandle(DWORD which) {
    HANDLE handle = GivenStandardHandle(which);
    if (handle != nullptr) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    return handle;
}

std::wstring OwnProgramPath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the buffer's size returned, so that counts as failure
    // just as zero does.
    if (length == 0 || length >= path.size()) {
        ThrowLastError("cannot find this program's own file");
    }
    path.resize(length);
    return path;
}

PROCESS_INFORMATION StartSuspendedWorker(HANDLE mapping) {
    const std::wstring program = OwnProgramPath();
    // The quotes keep a path with spaces as one argument, so that argc is 2 as WorkerShare
    // requires. The handle goes as a decimal number, since an inherited handle has the same value
    // in the child.
    std::wstring commandLine = L"\"" + program + L"\" " + kWideWorkerFlag +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(mapping));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InheritableStandardHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = InheritableStandardHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = InheritableStandardHandle(STD_ERROR_HANDLE);
    // A console worker shares this process's console; without one, it must not get its own.
    const DWORD flags = CREATE_SUSPENDED | (GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0);
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets a modifiable string. Without TRUE
    // for inheritance the mapping's number would mean nothing in the worker.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &startup, &started)) {
        ThrowLastError("cannot start the worker process");
    }
    return started;
}

DWORD RunWorker(RunRecord& record, HANDLE mapping) {
    const OwnedHandle job(MakeBindingJob());
    const PROCESS_INFORMATION started = StartSuspendedWorker(mapping);
    const OwnedHandle process(started.hProcess);
    const OwnedHandle thread(started.hThread);
    record.workerId = started.dwProcessId;
    if (!AssignProcessToJobObject(job.Get(), process.Get())) {
        // Still suspended and outside the job, the worker would otherwise be left behind after the
        // throw.
        TerminateProcess(process.Get(), 1);
        ThrowLastError("cannot bind the worker process to this one");
    }
    ResumeThread(thread.Get());
    DWORD code = 0;
    if (WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.Get(), &code)) {
        ThrowLastError("cannot wait for the worker process");
    }
    return code;
}

}  // namespace

int RunSupervised(int argc, char** argv, int (*work)()) {
    if (SharedRun* shared = WorkerShare(argc, argv)) {
        ReportInto(*shared);
        return work();
    }
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const OwnedHandle mapping(CreateFileMappingA(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE,
                                                 0, sizeof(SharedRun), nullptr));
    SharedRun* shared = mapping.Get() != nullptr ? MapShared(mapping.Get()) : nullptr;
    if (shared == nullptr) {
        ThrowLastError("cannot make the record the worker reports into");
    }
    // A new mapping of the paging file is zero, which is every field's starting value.
    shared->record.marker = kRunRecordMarker;
    const FileChannel channel = OpenFileChannel();
    shared->fileOfferEnd = channel.offerEnd;
    shared->fileReceiveEnd = channel.receiveEnd;
    // Returns only once the worker has ended, so the record holds its last report by then.
    const DWORD code = RunWorker(shared->record, mapping.Get());
    return ConcludeSupervisedRun(*shared, EndOf(code));
}

}  // namespace msexport::platform
