#include "FakeEnding.h"

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FakeFailure.h"

namespace fakehost {

namespace {

// Read at run time, so the compiler sees no constant address to object to.
volatile std::uintptr_t unmappedAddress = 16;

[[noreturn]] void Fault() {
    // A closed library carries no sanitizer whose handler would turn the fault into a report.
    signal(SIGSEGV, SIG_DFL);
    // Not null itself, which a sanitizer would report before the write faulted.
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
    std::abort();
}

[[noreturn]] void SendToSelf(int signal) {
    raise(signal);
    Fail("a signal meant to end the process did not");
}

[[noreturn]] void KillParent() {
    kill(getppid(), SIGKILL);
    for (int second = 0; second < 60; ++second) {
        sleep(1);
    }
    if (std::FILE* marker = std::fopen(kOutlivedParentFile, "wb")) {
        std::fclose(marker);
    }
    _exit(0);
}

}  // namespace

bool IsWayToEndTheProcess(std::string_view how) {
    return how == "exit" || how == "_exit" || how == "abort" || how == "fault" || how == "kill" ||
           how == "terminate" || how == "killParent";
}

void EndTheProcess(std::string_view how, int status) {
    if (how == "exit") {
        std::exit(status);
    }
    if (how == "_exit") {
        _exit(status);
    }
    if (how == "abort") {
        std::abort();
    }
    if (how == "fault") {
        Fault();
    }
    if (how == "killParent") {
        KillParent();
    }
    SendToSelf(how == "kill" ? SIGKILL : SIGTERM);
}

}  // namespace fakehost
