/*
 * Checks the messages HostLibrary gives when an operation cannot be resolved, either because the
 * loaded library lacks it or because the library itself cannot be loaded. Both tests collect the
 * message through FailureOf and compare it with text built from the platform's own file name for
 * the library.
 */
#include "host/HostLibrary.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/DynamicLibrary.h"

namespace msexport {
namespace {

std::string FailureOf(HostLibrary& library, const char* operation) {
    try {
        library.Operation(operation);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    // Returned when the lookup succeeds, so the caller's comparison fails with readable text.
    return "no failure";
}

// The fake host's libraries, found through this program's run path.
TEST(HostLibrary, AnOperationTheLibraryLacksIsNamedWithTheLibrary) {
    struct LookupCase {
        const char* library;
        const char* present;
        const char* missing;
    };
    // PeakFind is a prefix of the present PeakFindInTrace, so a lookup that accepted partial names
    // would fail here.
    const LookupCase cases[] = {
        {"RawData", "RawLoadSpectrum", "RawLoadSpectra"},
        {"Trelmo", "PeakFindInTrace", "PeakFind"},
        {"HostBridge", "HostCurrentDataFile", "RawLoadHeader"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.library);
        HostLibrary library(c.library);
        const std::string expected = std::string(c.library) + ": operation " + c.missing +
                                     " not found in library " +
                                     platform::LibraryFileName(c.library);
        EXPECT_EQ(FailureOf(library, c.missing), expected);
        EXPECT_NE(library.Operation(c.present), nullptr);
        // Loaded once, the library still lacks it.
        EXPECT_EQ(FailureOf(library, c.missing), expected);
    }
}

TEST(HostLibrary, ALibraryThatCannotBeLoadedIsNamedWithTheOperation) {
    // Constructed outside FailureOf's try block: the load error has to come from Operation, not
    // from the constructor.
    HostLibrary library("NoSuchHostLibrary");
    const std::string failure = FailureOf(library, "RawLoadHeader");
    // Searching backwards from position 0 can match only at the start, so the text after the final
    // colon is left unchecked.
    EXPECT_EQ(failure.rfind("NoSuchHostLibrary: cannot load library " +
                                platform::LibraryFileName("NoSuchHostLibrary") +
                                " for operation RawLoadHeader: ",
                            0),
              0U)
        << failure;
}

}  // namespace
}  // namespace msexport
