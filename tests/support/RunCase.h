#pragma once

// One row of a whole-run table: a scenario, the host libraries the program can find, and
// everything the run must leave behind.

#include <string>
#include <string_view>
#include <vector>

#include "ExportRun.h"

namespace msexport::testing {

// Which of the fake host's libraries the loader can find.
enum class HostLibraries {
    Complete,
    WithoutHostBridge,
    WithoutRawData,
    WithoutTrelmo,
    RawDataWithoutSpectrumRead,
};

// The name of a file in tests/expected, or kNoFile for a file that must not exist.
inline constexpr std::string_view kNoFile = "";

struct RunCase {
    const char* name;
    std::string_view scenario;
    std::string base;  // the output base path the reference gives, relative to the working dir
    std::string_view spectrumFile;
    std::string_view traceFile;
    int exitCode = 0;
    // Fragments the single error line must hold; none means no error output at all.
    std::vector<std::string> errorNames = {};
    HostLibraries libraries = HostLibraries::Complete;
};

std::vector<std::filesystem::path> LibraryDirectories(const ExportRun& run,
                                                      HostLibraries libraries);

// Runs the case and checks the exit status, the error output and both output files byte for
// byte; reports every difference as a test failure.
void ExpectRunAsScripted(const RunCase& c);

// The whole file compared with the expected one; failures name the file.
void ExpectFileAsExpected(const std::filesystem::path& actual, std::string_view expectedName);

}  // namespace msexport::testing
