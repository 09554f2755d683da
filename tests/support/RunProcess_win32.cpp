#include "RunProcess.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <utility>

namespace msexport::testing {

namespace {

// A program that shows a dialog instead of ending would hold the test run forever; it is ended
// and reported as not having ended by itself.
constexpr DWORD kLongestRunMilliseconds = 120'000;

std::string SystemMessage(DWORD code) {
    char text[512] = {};
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, static_cast<DWORD>(sizeof text), nullptr);
    std::string message(text, length);
    while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(code) : message;
}

[[noreturn]] void ThrowLastError(const std::string& what) {
    throw std::runtime_error(what + ": " + SystemMessage(GetLastError()));
}

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    [[nodiscard]] HANDLE Get() const { return handle_; }
    void Close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

// Windows treats environment names without regard to case, and wants the block sorted so.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return CompareStringOrdinal(std::wstring(a.begin(), a.end()).c_str(), -1,
                                    std::wstring(b.begin(), b.end()).c_str(), -1,
                                    TRUE) == CSTR_LESS_THAN;
    }
};

using Variables = std::map<std::string, std::string, CaseInsensitiveLess>;

Variables OwnEnvironment() {
    Variables variables;
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) {
        ThrowLastError("cannot read the environment");
    }
    for (const char* entry = block; *entry != '\0';
         entry += std::char_traits<char>::length(entry) + 1) {
        const std::string text = entry;
        // Names of the hidden per-drive directories ("=C:=C:\dir") start with '='.
        const auto equals = text.find('=', 1);
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    FreeEnvironmentStringsA(block);
    return variables;
}

// Drive-qualified, so that the child resolves it the same from its own working directory.
std::string FullPath(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).make_preferred().string();
}

// NAME=value entries, each ended by a NUL, the block ended by one more.
std::string ChildEnvironmentBlock(const ProcessRequest& request) {
    Variables variables = OwnEnvironment();
    std::string searchPath;
    for (const std::filesystem::path& directory : request.librarySearchPath) {
        searchPath += (searchPath.empty() ? "" : ";") + FullPath(directory);
    }
    variables["PATH"] = searchPath;
    // Under wine this would add the test's own DLL directories to the program's search.
    variables.erase("WINEPATH");
    for (const auto& [name, value] : request.environment) {
        variables[name] = value;
    }
    std::string block;
    for (const auto& [name, value] : variables) {
        block += name + "=" + value;
        block += '\0';
    }
    block += '\0';
    return block;
}

struct Pipe {
    Handle read;
    Handle write;
};

// The write end is inherited by the child, the read end stays ours alone.
Pipe MakeOutputPipe() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherited, 0)) {
        ThrowLastError("cannot make a pipe");
    }
    Pipe pipe{Handle(read), Handle(write)};
    if (!SetHandleInformation(pipe.read.Get(), HANDLE_FLAG_INHERIT, 0)) {
        ThrowLastError("cannot keep a pipe end private");
    }
    return pipe;
}

Handle OpenNullInput() {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        ThrowLastError("cannot open NUL");
    }
    return Handle(input);
}

// Reads to the end of the pipe, that is until every holder of its write end has closed it.
std::string ReadAll(HANDLE pipe) {
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, static_cast<DWORD>(sizeof buffer), &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// Exception codes (0xC0000005 and the like) mean the process was ended by a fault, not by
// itself.
// The program's output as a text-mode reader sees it: its C runtime ends lines with CR LF on
// Windows, the tests compare lines ended by LF on every system.
std::string WithLfLineEnds(std::string text) {
    std::string::size_type kept = 0;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    return text;
}

bool IsFaultCode(DWORD code) {
    return (code & 0xF0000000U) == 0xC0000000U;
}

std::string Hex(DWORD code) {
    char text[16] = {};
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

}  // namespace

ProcessOutcome RunProcess(const ProcessRequest& request) {
    if (request.fileSizeLimit) {
        throw std::runtime_error("a file size limit for a program is not supported on Windows");
    }
    if (request.cpuSecondsLimit || request.addressSpaceLimit || request.unprivileged) {
        throw std::runtime_error("resource limits for a program are not supported on Windows");
    }
    const std::string program = FullPath(request.program);
    const std::string workingDirectory = FullPath(request.workingDirectory);
    std::string commandLine = "\"" + program + "\"";
    std::string environment = ChildEnvironmentBlock(request);

    Pipe out = MakeOutputPipe();
    Pipe err = MakeOutputPipe();
    Handle input = OpenNullInput();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    const bool allClosed = request.closedStreams == ClosedStreams::All;
    startup.hStdInput = allClosed ? nullptr : input.Get();
    startup.hStdOutput = allClosed ? nullptr : out.write.Get();
    startup.hStdError = request.closedStreams == ClosedStreams::None ? err.write.Get() : nullptr;
    PROCESS_INFORMATION started{};
    // CREATE_DEFAULT_ERROR_MODE: the program must keep its dialogs away by itself, not inherit
    // that from the test.
    // Without standard handles, no console either: a console program would otherwise write to
    // the test's own.
    const DWORD flags = CREATE_DEFAULT_ERROR_MODE | (allClosed ? CREATE_NO_WINDOW : 0);
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                        environment.data(), workingDirectory.c_str(), &startup, &started)) {
        ThrowLastError("cannot start " + program + " in " + workingDirectory);
    }
    const Handle process(started.hProcess);
    const Handle thread(started.hThread);
    out.write.Close();
    err.write.Close();
    input.Close();

    // Both pipes are read while the program runs, so that neither can fill up and stall it.
    ProcessOutcome outcome;
    const DWORD longest =
        request.wallSecondsLimit ? *request.wallSecondsLimit * 1000 : kLongestRunMilliseconds;
    std::thread outReader([&] { outcome.standardOutput = ReadAll(out.read.Get()); });
    std::thread errReader([&] { outcome.standardError = ReadAll(err.read.Get()); });
    const bool endedByItself = WaitForSingleObject(process.Get(), longest) == WAIT_OBJECT_0;
    if (!endedByItself) {
        TerminateProcess(process.Get(), 1);
        WaitForSingleObject(process.Get(), INFINITE);
    }
    outReader.join();
    errReader.join();
    outcome.standardOutput = WithLfLineEnds(std::move(outcome.standardOutput));
    outcome.standardError = WithLfLineEnds(std::move(outcome.standardError));

    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) {
        ThrowLastError("cannot read the exit status of " + program);
    }
    if (!endedByItself) {
        outcome.ending =
            "did not end within " + std::to_string(longest / 1000) + " s and was ended by the test";
    } else if (IsFaultCode(code)) {
        outcome.ending = "ended by exception " + Hex(code);
    } else {
        outcome.ending = "exited with status " + std::to_string(code);
        outcome.exitCode = static_cast<int>(code);
    }
    return outcome;
}

bool FileSizeLimitSupported() {
    return false;
}

}  // namespace msexport::testing
