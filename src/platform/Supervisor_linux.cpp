#include "platform/Supervisor.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "run/RunRecord.h"
#include "run/WorkerEnding.h"

namespace msexport::platform {

namespace {

[[noreturn]] void ThrowSystemError(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

SharedRun& MakeSharedRun() {
    void* memory =
        mmap(nullptr, sizeof(SharedRun), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        ThrowSystemError("cannot make the record the worker reports into");
    }
    // Fresh anonymous pages are zero, which is every field's starting value.
    auto* shared = static_cast<SharedRun*>(memory);
    shared->record.marker = kRunRecordMarker;
    return *shared;
}

const char* SignalKind(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "a segmentation fault";
        case SIGBUS:
            return "a bus error";
        case SIGFPE:
            return "an arithmetic fault";
        case SIGILL:
            return "an illegal instruction";
        case SIGABRT:
            return "an abort";
        case SIGKILL:
            return "a kill";
        case SIGTERM:
            return "a termination request";
        default:
            return nullptr;
    }
}

std::string DescribeSignal(int signal) {
    const char* abbreviation = sigabbrev_np(signal);
    const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                                     : "signal " + std::to_string(signal);
    const char* kind = SignalKind(signal);
    return kind != nullptr ? "with " + std::string(kind) + " (" + name + ")" : "with " + name;
}

WorkerEnd EndOf(int status) {
    if (WIFEXITED(status)) {
        const auto code = static_cast<std::uint32_t>(WEXITSTATUS(status));
        return {true, code, "with status " + std::to_string(code)};
    }
    if (WIFSIGNALED(status)) {
        return {false, 0, DescribeSignal(WTERMSIG(status))};
    }
    return {false, 0, "in a way the system did not report"};
}

[[noreturn]] void BecomeWorker(pid_t supervisor, SharedRun& shared, int (*work)()) {
    // Bound to its supervisor: should the supervisor die first, the worker is ended, so no export
    // goes on writing files after the host saw the run end.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != supervisor) {
        _exit(1);
    }
    ReportInto(shared);
    std::exit(work());
}

}  // namespace

int RunSupervised(int /*argc*/, char** /*argv*/, int (*work)()) {
    SharedRun& shared = MakeSharedRun();
    std::fflush(nullptr);
    const pid_t supervisor = getpid();
    const pid_t worker = fork();
    if (worker < 0) {
        ThrowSystemError("cannot start the worker process");
    }
    if (worker == 0) {
        BecomeWorker(supervisor, shared, work);
    }
    int status = 0;
    while (waitpid(worker, &status, 0) < 0) {
        if (errno != EINTR) {
            ThrowSystemError("cannot wait for the worker process");
        }
    }
    return ConcludeSupervisedRun(shared, EndOf(status));
}

}  // namespace msexport::platform
