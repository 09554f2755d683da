#include "LibraryEndings.h"

namespace msexport::testing {

std::vector<LibraryEnding> LibraryEndings() {
    return {
        {"exit", 0, "with status 0"},
        {"exit", 3, "with status 3"},
        {"_exit", 0, "with status 0"},
        {"abort", 0, "with an abort (SIGABRT)"},
        {"fault", 0, "with a segmentation fault (SIGSEGV)"},
        {"kill", 0, "with a kill (SIGKILL)"},
        {"terminate", 0, "with a termination request (SIGTERM)"},
    };
}

}  // namespace msexport::testing
