#include "platform/Supervisor.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "handover/KeepFinishedLines.h"
#include "platform/FileRecovery.h"
#include "platform/StandardStreams.h"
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

// A request to stop kills the worker at once: the wait returns, the files are made whole, and
// then this process ends as asked.
volatile pid_t workerToStop = 0;
volatile sig_atomic_t stopRequest = 0;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void StopWorker(int signal) {
    stopRequest = signal;
    if (workerToStop > 0) {
        kill(workerToStop, SIGKILL);
    }
}

// Handled only where the default would end this process; a request the parent ignored stays
// ignored. Installed before the fork, so none slips in between; the worker restores the default
// (ResumeDefaultStops) and its number is filled in after the fork.
bool stopHandled[std::size(kStopSignals)] = {};

void HandleStopRequests() {
    struct sigaction action {};
    action.sa_handler = StopWorker;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        struct sigaction current {};
        stopHandled[i] = sigaction(kStopSignals[i], nullptr, &current) == 0 &&
                         current.sa_handler == SIG_DFL &&
                         sigaction(kStopSignals[i], &action, nullptr) == 0;
    }
}

void ResumeDefaultStops() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (stopHandled[i]) {
            std::signal(kStopSignals[i], SIG_DFL);
        }
    }
}

void StopWorkerOnRequest(pid_t worker) {
    workerToStop = worker;
    if (stopRequest != 0) {
        kill(worker, SIGKILL);
    }
}

// Ends this process by the signal that asked it to stop, as its parent expects to see.
[[noreturn]] void EndAsRequested(const SharedRun& shared, int signal) {
    const std::string unkept = KeepFinishedLines(shared);
    ReportErrorLine((DescribeStop(shared.record, DescribeSignal(signal)) + unkept).c_str());
    std::signal(signal, SIG_DFL);
    raise(signal);
    _exit(1);
}

[[noreturn]] void BecomeWorker(pid_t supervisor, SharedRun& shared, int (*work)()) {
    // Ends with its supervisor, so no export goes on writing after the host saw the run end.
    ResumeDefaultStops();
    CloseReceiveEnd({shared.fileOfferEnd, shared.fileReceiveEnd});
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != supervisor) {
        _exit(1);
    }
    ReportInto(shared);
    std::exit(work());
}

}  // namespace

int RunSupervised(int /*argc*/, char** /*argv*/, int (*work)()) {
    SharedRun& shared = MakeSharedRun();
    const FileChannel channel = OpenFileChannel();
    shared.fileOfferEnd = channel.offerEnd;
    shared.fileReceiveEnd = channel.receiveEnd;
    std::fflush(nullptr);
    const pid_t supervisor = getpid();
    HandleStopRequests();
    const pid_t worker = fork();
    if (worker < 0) {
        ThrowSystemError("cannot start the worker process");
    }
    if (worker == 0) {
        BecomeWorker(supervisor, shared, work);
    }
    StopWorkerOnRequest(worker);
    CloseOfferEnd(channel);
    int status = 0;
    while (waitpid(worker, &status, 0) < 0) {
        if (errno != EINTR) {
            ThrowSystemError("cannot wait for the worker process");
        }
    }
    // Reaped: its number may now be another process's.
    workerToStop = 0;
    // The worker may have garbled the shared copy; use the supervisor's own.
    shared.fileReceiveEnd = channel.receiveEnd;
    if (stopRequest != 0) {
        EndAsRequested(shared, stopRequest);
    }
    return ConcludeSupervisedRun(shared, EndOf(status));
}

}  // namespace msexport::platform
