#include <signal.h>
#include <unistd.h>

#include "FakeEnding.h"
#include "FakeFailure.h"

namespace fakehost {

bool IsSystemWayToEnd(std::string_view how) {
    return how == "fault" || how == "kill" || how == "terminate" || how == "terminateParent";
}

void EndTheSystemWay(std::string_view how, int /*status*/) {
    if (how == "fault") {
        // A closed library carries no sanitizer whose handler would turn the fault into a report.
        signal(SIGSEGV, SIG_DFL);
        WriteToAnUnmappedAddress();
    }
    if (how == "terminateParent") {
        kill(getppid(), SIGTERM);
        AwaitOwnEnd();
    }
    raise(how == "kill" ? SIGKILL : SIGTERM);
    Fail("a signal meant to end the process did not");
}

void KillParentProcess() {
    kill(getppid(), SIGKILL);
}

}  // namespace fakehost
