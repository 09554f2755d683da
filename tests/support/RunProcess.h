#pragma once

// Runs a program to its end as a separate process, the way the host starts the exporter: in a
// directory of the test's choosing, with a prepared environment, and with its error output and
// exit status captured. One implementation per operating system.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace msexport::testing {

// Which standard streams the program is started without, as a host may start it; or, Linux only,
// standard error a pipe whose reader is gone.
enum class ClosedStreams { None, StandardError, All, StandardErrorReaderGone };

struct ProcessRequest {
    std::filesystem::path program;
    std::filesystem::path workingDirectory;
    // Set on top of this process's own environment.
    std::map<std::string, std::string> environment;
    // Where the loader looks for the host's libraries, in order; replaces any inherited search
    // path, so a library missing from these directories is missing for the program.
    std::vector<std::filesystem::path> librarySearchPath;
    // The largest file the program may write, in bytes. The signal the system sends on exceeding
    // it keeps its default action, which ends the process: the program must see to it itself.
    std::optional<std::uintmax_t> fileSizeLimit;
    ClosedStreams closedStreams = ClosedStreams::None;
    // Bounds that turn a program that hangs or grows without end into a failure: processor
    // seconds (SIGXCPU past them; Linux only), wall-clock seconds (SIGALRM, for a program that
    // waits without using the processor; on Windows the test ends it), and address space in bytes
    // (an allocation past it fails; Linux only).
    std::optional<unsigned> cpuSecondsLimit;
    std::optional<unsigned> wallSecondsLimit;
    std::optional<std::uintmax_t> addressSpaceLimit;
    // Started by root, the program runs as the unprivileged user nobody, so file modes apply to it
    // (Linux only).
    bool unprivileged = false;
};

struct ProcessOutcome {
    // Empty when the program did not end by itself (a signal, a crash).
    std::optional<int> exitCode;
    // How it ended, in words, for failure messages.
    std::string ending;
    std::string standardOutput;
    std::string standardError;
    // The program's peak resident memory (Linux; 0 elsewhere).
    long peakResidentKiB = 0;
};

// Throws std::runtime_error when the program cannot be started at all.
ProcessOutcome RunProcess(const ProcessRequest& request);

// Whether this system can run a program under ProcessRequest::fileSizeLimit.
bool FileSizeLimitSupported();

}  // namespace msexport::testing
