#include "LibraryEndings.h"

namespace msexport::testing {

// The C runtime's abort ends the process with status 3.
std::vector<LibraryEnding> SystemLibraryEndings() {
    return {
        {"abort", 0, "with status 3"},
        {"fault", 0, "with exception 0xC0000005 (an access violation)"},
        {"ExitProcess", 0, "with status 0"},
        {"ExitProcess", 3, "with status 3"},
        {"TerminateProcess", 5, "with status 5"},
    };
}

const char* StopRequestWay() {
    return nullptr;
}

}  // namespace msexport::testing
