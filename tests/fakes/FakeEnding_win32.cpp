/*
 * Supplies the Windows ways to end this process or its parent. EndTheProcess hands over the ways
 * it does not handle itself, and KillParentProcess looks the parent up in a snapshot of the
 * running processes.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include "FakeEnding.h"
#include "FakeFailure.h"

namespace fakehost {

namespace {

DWORD ParentProcessId() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            // Stays 0 if this process is not listed; OpenProcess refuses that id, and
            // KillParentProcess then fails loudly.
            parent = entry.th32ParentProcessID;
        }
    }
    CloseHandle(snapshot);
    return parent;
}

}  // namespace

bool IsSystemWayToEnd(std::string_view how) {
    return how == "fault" || how == "ExitProcess" || how == "TerminateProcess";
}

void EndTheSystemWay(std::string_view how, int status) {
    const auto code = static_cast<UINT>(status);
    if (how == "ExitProcess") {
        ExitProcess(code);
    }
    if (how == "TerminateProcess") {
        TerminateProcess(GetCurrentProcess(), code);
        Fail("TerminateProcess returned");
    }
    // Reached for "fault", the one accepted way not handled above.
    WriteToAnUnmappedAddress();
}

void KillParentProcess() {
    const HANDLE parent = OpenProcess(PROCESS_TERMINATE, FALSE, ParentProcessId());
    if (parent == nullptr || !TerminateProcess(parent, 9)) {
        Fail("cannot kill the parent process");
    }
}

}  // namespace fakehost
