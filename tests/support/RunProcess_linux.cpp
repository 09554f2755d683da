/*
 * Starts a program by fork and exec, collects everything it writes, and turns its wait status into
 * a ProcessOutcome. The parent prepares the arguments, environment and pipes first. The child then
 * rearranges its streams, directory and limits before replacing itself with the program. Meanwhile
 * the parent reads both pipes to their end and only then waits for the child. A child that fails
 * before the program runs has no way to throw, so it exits with 126 or 127, which the parent turns
 * into an exception.
 */
#include "RunProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace msexport::testing {

namespace {

[[noreturn]] void ThrowSystemError(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The child's environment as NAME=value strings: ours, overridden by the request.
std::vector<std::string> ChildEnvironment(const ProcessRequest& request) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c". An entry
        // without '=' is dropped.
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    std::string searchPath;
    for (const std::filesystem::path& directory : request.librarySearchPath) {
        searchPath += (searchPath.empty() ? "" : ":") + directory.string();
    }
    // Set even when no directory was requested, so an inherited path never gets through. The
    // request's own variables come later and win, even over this one.
    variables["LD_LIBRARY_PATH"] = searchPath;
    for (const auto& [name, value] : request.environment) {
        variables[name] = value;
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The pointers refer into the strings themselves, so the vector must stay alive and unchanged
// until execve. The closing null is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int ends[2];
    // Close-on-exec keeps these descriptors out of the program, which gets only the copies dup2
    // makes, as those do not carry the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ThrowSystemError("cannot make a pipe");
    }
    return {ends[0], ends[1]};
}

constexpr uid_t kNobody = 65534;

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    if (setrlimit(resource, &limit) != 0) {
        // _exit skips the exit handlers and stdio buffers copied from the parent, which must not
        // run a second time in the child.
        _exit(126);
    }
}

// In the forked child, as BecomeProgram.
void LimitResources(const ProcessRequest& request) {
    if (request.cpuSecondsLimit) {
        // The soft limit ends the program with SIGXCPU, the hard one a second later with SIGKILL.
        SetLimit(RLIMIT_CPU, *request.cpuSecondsLimit, *request.cpuSecondsLimit + 1);
    }
    if (request.addressSpaceLimit) {
        SetLimit(RLIMIT_AS, static_cast<rlim_t>(*request.addressSpaceLimit),
                 static_cast<rlim_t>(*request.addressSpaceLimit));
    }
    // The user is changed last: once it is no longer root, the process may not change its groups.
    // When not started by root, the request has no effect.
    if (request.unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(126);
    }
    if (request.wallSecondsLimit) {
        alarm(*request.wallSecondsLimit);  // kept across exec; SIGALRM ends the program
    }
}

// Runs in the forked child: only async-signal-safe calls until exec.
[[noreturn]] void BecomeProgram(const ProcessRequest& request, const char* workingDirectory,
                                char** argv, char** envp, const Pipe& out, const Pipe& err) {
    dup2(out.write, STDOUT_FILENO);
    dup2(err.write, STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
    }
    if (chdir(workingDirectory) != 0) {
        _exit(126);
    }
    if (request.fileSizeLimit) {
        // An ignored signal stays ignored across exec, so an inherited setting would otherwise
        // reach the program.
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{static_cast<rlim_t>(*request.fileSizeLimit),
                           static_cast<rlim_t>(*request.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(126);
        }
    }
    LimitResources(request);
    // With All, standard error is closed further down, by the branch that serves every value other
    // than None.
    if (request.closedStreams == ClosedStreams::All) {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
    }
    // Standard error now leads to a pipe without a reader instead of the captured one, so a write
    // raises SIGPIPE, or fails with EPIPE if that is ignored.
    if (request.closedStreams == ClosedStreams::StandardErrorReaderGone) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDERR_FILENO) < 0) {
            _exit(126);
        }
        close(ends[0]);
        close(ends[1]);
    } else if (request.closedStreams != ClosedStreams::None) {
        close(STDERR_FILENO);
    }
    // Comes after chdir, so a relative program path is resolved from the new working directory.
    // execve returns only when it fails.
    execve(argv[0], argv, envp);
    _exit(127);
}

// Reads both pipes to their end, so neither can fill up and stall the child.
void Drain(int outFd, int errFd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&out, &err};
    int open = 2;
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowSystemError("cannot wait for the program's output");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Any event leads to a read, a hang-up too, because data may still be waiting before
            // the end of the pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished pipe drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

std::string DescribeEnding(int status) {
    if (WIFEXITED(status)) {
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    }
    return "ended in an unknown way";
}

}  // namespace

ProcessOutcome RunProcess(const ProcessRequest& request) {
    // Built before fork, because allocating memory is not async-signal-safe and the child may not
    // do it.
    std::vector<std::string> arguments{request.program.string()};
    std::vector<std::string> environment = ChildEnvironment(request);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    const std::string workingDirectory = request.workingDirectory.string();

    const Pipe out = MakePipe();
    const Pipe err = MakePipe();
    const pid_t child = fork();
    if (child < 0) {
        ThrowSystemError("cannot start " + request.program.string());
    }
    if (child == 0) {
        BecomeProgram(request, workingDirectory.c_str(), argv.data(), envp.data(), out, err);
    }
    // While the parent held a write end, the pipes would never report their end and Drain would
    // not return.
    close(out.write);
    close(err.write);

    ProcessOutcome outcome;
    Drain(out.read, err.read, outcome.standardOutput, outcome.standardError);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, and ru_maxrss is in KiB on Linux. An interrupted
    // wait is repeated.
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            ThrowSystemError("cannot wait for " + request.program.string());
        }
    }
    outcome.ending = DescribeEnding(status);
    outcome.peakResidentKiB = usage.ru_maxrss;
    // After a signal exitCode stays empty and only the ending tells what happened. A status of 3
    // gives exitCode 3 and "exited with status 3", while 126 and 127 are taken as a failed start.
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == 126 || code == 127) {
            throw std::runtime_error("cannot start " + request.program.string() + " in " +
                                     workingDirectory + " (status " + std::to_string(code) + ")");
        }
        outcome.exitCode = code;
    }
    return outcome;
}

bool FileSizeLimitSupported() {
    return true;
}

}  // namespace msexport::testing
