#include "FakeEnding.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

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
    // Not null itself, which a sanitizer would report before the write faulted.
    *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
    std::abort();
}

DWORD ParentProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

[[noreturn]] void KillParent() {
    const HANDLE parent = OpenProcess(PROCESS_TERMINATE, FALSE, ParentProcessId());
    if (parent == nullptr || !TerminateProcess(parent, 9)) {
        Fail("cannot kill the parent process");
    }
    for (int second = 0; second < 60; ++second) {
        Sleep(1000);
    }
    if (std::FILE* marker = std::fopen(kOutlivedParentFile, "wb")) {
        std::fclose(marker);
    }
    ExitProcess(0);
}

}  // namespace

bool IsWayToEndTheProcess(std::string_view how) {
    return how == "exit" || how == "_exit" || how == "abort" || how == "fault" ||
           how == "ExitProcess" || how == "TerminateProcess" || how == "killParent";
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
    if (how == "killParent") {
        KillParent();
    }
    Fault();
}

}  // namespace fakehost
