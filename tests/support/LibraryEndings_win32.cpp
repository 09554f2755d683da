#include "LibraryEndings.h"

namespace msexport::testing {

std::vector<LibraryEnding> LibraryEndings() {
    return {
        {"exit", 0, "with status 0"},
        {"exit", 3, "with status 3"},
        {"_exit", 0, "with status 0"},
        {"abort", 0, "with status 3"},
        {"fault", 0, "with exception 0xC0000005 (an access violation)"},
        {"ExitProcess", 0, "with status 0"},
        {"ExitProcess", 3, "with status 3"},
        {"TerminateProcess", 5, "with status 5"},
    };
}

}  // namespace msexport::testing
