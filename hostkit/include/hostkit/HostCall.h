#pragma once

// How a stand-in operation is exported and how its failures surface. The host's libraries are
// 32-bit Windows DLLs with the standard calling convention; on Linux there is no such attribute.

#include <cstdio>
#include <cstdlib>
#include <exception>

#if defined(_WIN32)
#define HOSTKIT_CALL __stdcall
#define HOSTKIT_EXPORT extern "C" __declspec(dllexport)
#else
#define HOSTKIT_CALL
#define HOSTKIT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace hostkit {

// The exit status of a stand-in that cannot do what it was asked.
inline constexpr int kFailureExitStatus = 3;

// Prints "<library>: <operation>: <cause>" and ends the process with exit (not _exit), so the
// caller's buffered output still reaches its files.
[[noreturn]] inline void FailOperation(const char* library, const char* operation,
                                       const char* cause) {
    std::fprintf(stderr, "%s: %s: %s\n", library, operation, cause);
    std::fflush(stderr);
    std::exit(kFailureExitStatus);
}

#if defined(HOSTKIT_OPERATIONS_THROW)
// The fuzzing build only: a failure leaves the operation as the exception it is, so that one
// process can go on to the next input. Nothing a host loads is ever built this way.
template <class Body>
auto RunOperation(const char* /*library*/, const char* /*operation*/, Body&& body) {
    return body();
}
#else
// Runs the body of an exported operation; any exception ends the process as FailOperation does,
// since an exception must never cross the C boundary and the caller tests no result.
template <class Body>
auto RunOperation(const char* library, const char* operation, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        FailOperation(library, operation, error.what());
    } catch (...) {
        FailOperation(library, operation, "unknown failure");
    }
}
#endif

}  // namespace hostkit
