/*
 * Turns one table row into a run of the exporter and checks what it leaves behind.
 * ExpectRunAsScripted has LibraryDirectories choose the search path, runs the program once in a
 * fresh ExportRun, then compares the exit status, both output streams and the files in the work
 * directory. The checks are non-fatal, so after one difference the later ones are still reported.
 */
#include "RunCase.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FakeHost.h"
#include "TestPaths.h"

namespace msexport::testing {

std::vector<std::filesystem::path> LibraryDirectories(const ExportRun& run,
                                                      HostLibraries libraries) {
    const auto subset = [&](std::initializer_list<std::string_view> names) {
        const std::filesystem::path directory = run.Scratch("libraries");
        CopyFakeLibraries(directory, names);
        return std::vector<std::filesystem::path>{directory};
    };
    switch (libraries) {
        case HostLibraries::Complete:
            return {FakeHostDirectory()};
        case HostLibraries::WithoutHostBridge:
            return subset({"RawData", "Trelmo"});
        case HostLibraries::WithoutRawData:
            return subset({"HostBridge", "Trelmo"});
        case HostLibraries::WithoutTrelmo:
            return subset({"HostBridge", "RawData"});
        case HostLibraries::RawDataWithoutSpectrumRead:
            // Directories are searched in order, so a library in the first hides its namesake in
            // the complete host, which supplies the rest.
            return {FakeHostWithoutSpectrumDirectory(), FakeHostDirectory()};
    }
    // Reached only by a value outside the enum; Run takes an empty list as the complete fake host.
    return {};
}

void ExpectFileAsExpected(const std::filesystem::path& actual, std::string_view expectedName) {
    if (!std::filesystem::exists(actual)) {
        ADD_FAILURE() << actual.filename() << " was not written";
        return;
    }
    EXPECT_EQ(ReadFileBytes(actual), ReadFileBytes(ExpectedFile(expectedName)))
        << actual.filename() << " differs from expected/" << expectedName;
}

void ExpectRunAsScripted(const RunCase& c) {
    SCOPED_TRACE(c.name);
    ExportRun run;
    const ProcessOutcome outcome =
        run.Run({c.scenario, LibraryDirectories(run, c.libraries), true, std::nullopt});

    // The outcome's exitCode is empty after a signal or crash and then equals no number, so such
    // an ending fails here whatever status the case expects.
    EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.ending << "\n" << outcome.standardError;
    if (c.errorNames.empty()) {
        EXPECT_EQ(outcome.standardError, "");
    } else {
        EXPECT_EQ(CheckErrorLine(outcome.standardError, c.errorNames), "");
    }
    EXPECT_EQ(outcome.standardOutput, "");

    std::vector<std::string> expectedFiles;
    // A base of "out" gives "out.txt" and "outpkdet.txt".
    const std::pair<std::string, std::string_view> outputs[] = {
        {c.base + ".txt", c.spectrumFile},
        {c.base + "pkdet.txt", c.traceFile},
    };
    for (const auto& [file, expected] : outputs) {
        if (expected != kNoFile) {
            expectedFiles.push_back(file);
            ExpectFileAsExpected(run.WorkDirectory() / file, expected);
        }
    }
    std::sort(expectedFiles.begin(), expectedFiles.end());
    // Comparing the whole list also catches files nobody expected, including an output the case
    // marks with kNoFile.
    EXPECT_EQ(run.WrittenFiles(), expectedFiles) << "files in the working directory";
}

}  // namespace msexport::testing
