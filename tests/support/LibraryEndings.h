#pragma once

// The ways a closed library can end the process on this system, as the fake host's scenarios name
// them, with the words the program's error line must use for each.

#include <string>
#include <vector>

namespace msexport::testing {

struct LibraryEnding {
    const char* how;        // the scenario's "how"
    int status;             // passed to the ending call where it takes one
    std::string described;  // how the error line says the process ended
};

std::vector<LibraryEnding> LibraryEndings();

// The scenario's "how" by which a library asks the program to stop as its parent would (Linux:
// "terminateParent"), or null where the system has no such request.
const char* StopRequestWay();
// Those of this system alone, in LibraryEndings_<system>.cpp.
std::vector<LibraryEnding> SystemLibraryEndings();

}  // namespace msexport::testing
