#include "FakeEnding.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace fakehost {

namespace {

// Read at run time, so the compiler sees no constant address to object to.
volatile std::uintptr_t unmappedAddress = 16;

int statusAtExit = 0;

void EndWithStatusAtExit() {
    _exit(statusAtExit);
}

}  // namespace

void AwaitOwnEnd() {
    for (int second = 0; second < 60; ++second) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (std::FILE* marker = std::fopen(kOutlivedParentFile, "wb")) {
        std::fclose(marker);
    }
    _exit(0);
}

void WriteToAnUnmappedAddress() {
    // Not null itself, which a sanitizer would report before the write faulted.
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
    std::abort();
}

bool IsWayToEndTheProcess(std::string_view how) {
    return how == "exit" || how == "_exit" || how == "abort" || how == "killParent" ||
           EndsAtExit(how) || IsSystemWayToEnd(how);
}

bool EndsAtExit(std::string_view how) {
    return how == "_exitAtEnd";
}

void EndAtExit(int status) {
    statusAtExit = status;
    std::atexit(EndWithStatusAtExit);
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
    if (how == "killParent") {
        KillParentProcess();
        AwaitOwnEnd();
    }
    EndTheSystemWay(how, status);
}

}  // namespace fakehost
