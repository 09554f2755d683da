/*
 * Starts a program with fork and execve under the given limits, collects its standard error
 * through a pipe and reports how it ended. RunLimitedChild prepares the argument and environment
 * arrays before forking, the child sets up its streams, directory, limits and user in StartChild,
 * and the parent reads to end of file before it waits. A setup step that fails in the child shows
 * up as exit status 126 and a failed execve as 127, not as an exception.
 */
#include "LimitedChild.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTKIT_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOSTKIT_TEST_ADDRESS_SANITIZER 1
#endif

namespace hostkit::test_support {
namespace {

constexpr uid_t kNobody = 65534;

// The pointers lead into the strings' own storage, so texts must outlive them and stay unchanged
// until execve. The closing null is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Soft and hard limit are set alike, so an unprivileged program cannot raise its own bound after
// exec.
void SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    if (::setrlimit(resource, &limit) != 0) {
        ::_exit(126);
    }
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(int errorPipe, const std::filesystem::path& directory,
                             const ChildLimits& limits, char** arguments, char** environment) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(errorPipe, STDERR_FILENO);
    // A descriptor from 0 to 2 is itself one of the standard streams, and closing it would undo
    // the redirection.
    if (null > STDERR_FILENO) {
        ::close(null);
    }
    if (::chdir(directory.c_str()) != 0) {
        ::_exit(126);
    }
    // The soft CPU limit ends the child with SIGXCPU; the hard one, a second later, with SIGKILL.
    const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) {
        ::_exit(126);
    }
    if (AddressSpaceLimitApplies()) {
        SetLimit(RLIMIT_AS, limits.memoryBytes);
    }
    if (limits.unprivileged && ::geteuid() == 0) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(126);
        }
    }
    ::alarm(limits.wallSeconds);  // kept across exec; SIGALRM ends the child
    ::execve(arguments[0], arguments, environment);
    ::_exit(127);
}

}  // namespace

// The answer depends on how this file is compiled, not on the program being started.
bool AddressSpaceLimitApplies() {
#if defined(HOSTKIT_TEST_ADDRESS_SANITIZER)
    return false;
#else
    return true;
#endif
}

long PeakMemoryAllowedKiB(const ChildLimits& limits) {
    const long limitKiB = static_cast<long>(limits.memoryBytes >> 10);
    // The default 256 MiB gives 262144 KiB, or 524288 under AddressSanitizer.
    return AddressSpaceLimitApplies() ? limitKiB : 2 * limitKiB;
}

ChildOutcome RunLimitedChild(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment,
                             const std::filesystem::path& directory, const ChildLimits& limits) {
    // Copies, because execve takes non-const pointers, made before the fork because allocating
    // memory is not async-signal-safe.
    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = environment;
    std::vector<char*> argumentPointers = Pointers(argumentTexts);
    std::vector<char*> environmentPointers = Pointers(environmentTexts);
    int pipeEnds[2];
    // Close-on-exec keeps the pipe's original ends out of the new program; the copy dup2 makes as
    // standard error does not inherit the flag.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        StartChild(pipeEnds[1], directory, limits, argumentPointers.data(),
                   environmentPointers.data());
    }
    ::close(pipeEnds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    // Reading comes before waiting, since a child that fills the pipe would block and never exit.
    // End of file arrives once every write end is closed, which is why the parent gives up its own
    // first.
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        outcome.standardError.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, as it also returns the resource usage of this one child.
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
        }
    }
    outcome.exited = WIFEXITED(status);
    outcome.exitStatus = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.peakResidentKiB = usage.ru_maxrss;
    return outcome;
}

std::string DescribeOutcome(const ChildOutcome& outcome) {
    std::string text = outcome.exited ? "exit status " + std::to_string(outcome.exitStatus)
                                      : "signal " + std::to_string(outcome.signal) + " (" +
                                            strsignal(outcome.signal) + ")";
    return text + ", peak memory " + std::to_string(outcome.peakResidentKiB / 1024) +
           " MiB, standard error: '" + outcome.standardError + "'";
}

}  // namespace hostkit::test_support
