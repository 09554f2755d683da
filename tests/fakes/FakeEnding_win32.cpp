#include "FakeEnding.h"

#include <windows.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>

#include "FakeFailure.h"

namespace fakehost {

namespace {

// Read at run time, so the compiler sees no constant address to object to.
volatile std::uintptr_t unmappedAddress = 16;

[[noreturn]] void Fault() {
    // Not null itself, which a sanitizer would report before the write faulted.
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
    std::abort();
}

}  // namespace

bool IsWayToEndTheProcess(std::string_view how) {
    return how == "exit" || how == "_exit" || how == "abort" || how == "fault" ||
           how == "ExitProcess" || how == "TerminateProcess";
}

void EndTheProcess(std::string_view how, int status) {
    const auto code = static_cast<UINT>(status);
    if (how == "exit") {
        std::exit(status);
    }
    if (how == "_exit") {
        _exit(status);
    }
    if (how == "abort") {
        std::abort();
    }
    if (how == "ExitProcess") {
        ExitProcess(code);
    }
    if (how == "TerminateProcess") {
        TerminateProcess(GetCurrentProcess(), code);
        Fail("TerminateProcess returned");
    }
    Fault();
}

}  // namespace fakehost
