/*
 * Puts the exit and _exit endings first and appends those SystemLibraryEndings supplies for the
 * system the tests are built for.
 */
#include "LibraryEndings.h"

#include <utility>

namespace msexport::testing {

std::vector<LibraryEnding> LibraryEndings() {
    std::vector<LibraryEnding> endings = {
        {"exit", 0, "with status 0"},
        {"exit", 3, "with status 3"},
        {"_exit", 0, "with status 0"},
    };
    for (LibraryEnding& ending : SystemLibraryEndings()) {
        endings.push_back(std::move(ending));
    }
    return endings;
}

}  // namespace msexport::testing
