/*
 * Supplies the Linux endings, in which a signal ends the process, so each status stays 0 and the
 * wording names the signal.
 */
#include "LibraryEndings.h"

namespace msexport::testing {

std::vector<LibraryEnding> SystemLibraryEndings() {
    return {
        {"abort", 0, "with an abort (SIGABRT)"},
        {"fault", 0, "with a segmentation fault (SIGSEGV)"},
        {"kill", 0, "with a kill (SIGKILL)"},
        {"terminate", 0, "with a termination request (SIGTERM)"},
    };
}

const char* StopRequestWay() {
    return "terminateParent";
}

}  // namespace msexport::testing
