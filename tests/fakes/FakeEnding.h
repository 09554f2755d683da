#pragma once

#include <string_view>

namespace fakehost {

// The ways a closed library ends the process from inside one of its calls, each as the platform
// offers it. Everywhere: "exit" (the C runtime's exit with the status), "_exit", "abort", "fault"
// (a write through a null pointer, with no handler of the library's own to catch it). Linux also
// "kill" (SIGKILL) and "terminate" (SIGTERM) sent to itself; Windows also "ExitProcess" and
// "TerminateProcess" with the status. And "killParent": the library kills the process that started
// this one and waits a minute for its own end (AwaitOwnEnd); should it outlive its parent, it
// leaves the file kOutlivedParentFile in the working directory and exits. Linux also
// "terminateParent": the same with SIGTERM, which asks the parent to stop. And "_exitAtEnd": the
// call returns as usual, and the process ends by _exit with the status once the program exits.
inline constexpr const char* kOutlivedParentFile = "outlived-its-parent";

bool IsWayToEndTheProcess(std::string_view how);
[[noreturn]] void EndTheProcess(std::string_view how, int status);
bool EndsAtExit(std::string_view how);
void EndAtExit(int status);

// What each system adds, in FakeEnding_<system>.cpp: its own ways (the fault included, which
// calls WriteToAnUnmappedAddress), and killing the parent process.
bool IsSystemWayToEnd(std::string_view how);
[[noreturn]] void EndTheSystemWay(std::string_view how, int status);
void KillParentProcess();
[[noreturn]] void AwaitOwnEnd();
[[noreturn]] void WriteToAnUnmappedAddress();

}  // namespace fakehost
