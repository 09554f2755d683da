// A closed library may end the process from inside any call, in every way its system offers. The
// file being written must then hold every line finished before that call, byte for byte, and
// nothing after it; the run must fail with the error line naming the library and the operation.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ExportRun.h"
#include "support/LibraryEndings.h"
#include "support/TestFiles.h"

namespace msexport::testing {
namespace {

// 300 scans of 500 points: the call at scan 150 comes after some 1.4 MB of finished lines.
std::string ManyLongScans() {
    std::string scans;
    for (int scan = 1; scan <= 300; ++scan) {
        scans += std::string(scan == 1 ? "" : ", ") + R"({"pointCount": 500, "points": [[)" +
                 std::to_string(scan) + ", 1.5]]}";
    }
    return R"("reference": {"name": "sample"}, "header": {"functionCounts": [1, 0]},
              "functions": [{"scans": [)" +
           scans + "]}]";
}

constexpr const char* kFiveShortScans = R"(
  "reference": {"name": "sample"}, "header": {"functionCounts": [1, 0]},
  "functions": [{"scans": [{"points": [[1, 2], [3, 4]]}, {"points": [[5, 6]]},
                           {"points": [[7, 8], [9, 10]]}, {"points": [[11, 12]]},
                           {"points": [[13, 14]]}]}])";

// Three chromatograms of 20000 scans each, some 1.8 MB, before the second peak search.
constexpr const char* kLongChromatograms = R"(
  "reference": {"name": "sample"}, "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 20000, "traces": {"TIC": [[1, 2, 3]]}}],
  "peakFinds": [{"peaks": [[1, 2, 3]]}, {"peaks": [[4, 5, 6]]}, {"peaks": [[7, 8, 9]]}])";

constexpr const char* kShortChromatograms = R"(
  "reference": {"name": "sample"}, "header": {"functionCounts": [0, 2]},
  "functions": [{"scanCount": 2, "traces": {"TIC": [[1, 2, 3], [4, 5, 6]], "BPI": [[7, 8, 9]]}},
                {"scanCount": 1, "traces": {"TIC": [[10, 11, 12]]}}])";

struct EndingCase {
    const char* what;
    std::string scenario;  // the members of the scenario object, without the ending
    const char* operation;
    int call;
    const char* file;  // the file being written when the library ends the process
    // The complete file up to the `occurrence`-th (from 1) appearance of `cutBefore`, which the
    // program writes only after the call returned, is what the file must keep.
    std::string cutBefore;
    int occurrence;
    std::string running;  // what the error line names as running
};

std::string WithEnding(const EndingCase& c, const LibraryEnding& ending) {
    return "{" + c.scenario + R"(, "exit": {"operation": ")" + c.operation + R"(", "call": )" +
           std::to_string(c.call) + R"(, "how": ")" + ending.how + R"(", "status": )" +
           std::to_string(ending.status) + "}}";
}

std::string KeptPart(const std::string& complete, const EndingCase& c) {
    std::string::size_type at = 0;
    for (int seen = 0; seen < c.occurrence; ++seen) {
        at = complete.find(c.cutBefore, seen == 0 ? 0 : at + 1);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the complete file has no " << c.occurrence << ". [" << c.cutBefore
                          << "]";
            return complete;
        }
    }
    return complete.substr(0, at);
}

TEST(LibraryEndsTheProcess, EveryFinishedLineIsKeptAndTheRunFails) {
    const EndingCase cases[] = {
        {"spectrum file, well past its first megabyte", ManyLongScans(), "RawLoadSpectrum", 150,
         "sample.txt", "Function 0001  Scan 000150\r\n", 1,
         "RawData ended the process during RawLoadSpectrum (scan 150 of function 1)"},
        {"spectrum file, at the third scan", kFiveShortScans, "RawLoadSpectrum", 3, "sample.txt",
         "Function 0001  Scan 000003\r\n", 1,
         "RawData ended the process during RawLoadSpectrum (scan 3 of function 1)"},
        {"trace file, well past its first megabyte", kLongChromatograms, "PeakFindInTrace", 2,
         "samplepkdet.txt", "Function 0001\r\n", 5,
         "Trelmo ended the process during PeakFindInTrace (trace 'BPI' of function 1)"},
        {"trace file, at its third chromatogram", kShortChromatograms, "RawLoadTrace", 3,
         "samplepkdet.txt", "Function 0001\r\n", 2,
         "RawData ended the process during RawLoadTrace (trace 'BPI' of function 1)"},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun complete;
        const ProcessOutcome returned = complete.Run({"{" + c.scenario + "}", {}, false, {}});
        ASSERT_EQ(returned.exitCode, 0) << returned.ending << "\n" << returned.standardError;
        ASSERT_EQ(returned.standardError, "");
        const std::string spectra = ReadFileBytes(complete.WorkDirectory() / "sample.txt");
        const std::string kept = KeptPart(ReadFileBytes(complete.WorkDirectory() / c.file), c);

        for (const LibraryEnding& ending : LibraryEndings()) {
            SCOPED_TRACE(std::string(ending.how) + " " + std::to_string(ending.status));
            ExportRun run;
            const ProcessOutcome outcome = run.Run({WithEnding(c, ending), {}, false, {}});
            EXPECT_EQ(outcome.exitCode, 1) << outcome.ending;
            EXPECT_EQ(CheckErrorLine(outcome.standardError, {c.running + " " + ending.described}),
                      "");
            const std::string written = ReadFileBytes(run.WorkDirectory() / c.file);
            EXPECT_TRUE(written == kept)
                << c.file << ": " << written.size() << " bytes, expected " << kept.size();
            if (std::string(c.file) == "sample.txt") {
                EXPECT_EQ(run.WrittenFiles(), std::vector<std::string>{"sample.txt"});
            } else {
                EXPECT_TRUE(ReadFileBytes(run.WorkDirectory() / "sample.txt") == spectra);
            }
        }
    }
}

// A library may end the process after the run, from its own exit handler: the files are whole, but
// the status is the process's and must not be hidden.
TEST(LibraryEndsTheProcess, AnExitStatusAfterBothFilesIsTheRunsOwn) {
    ExportRun complete;
    const ProcessOutcome returned =
        complete.Run({"{" + std::string(kShortChromatograms) + "}", {}, false, {}});
    ASSERT_EQ(returned.exitCode, 0) << returned.ending << "\n" << returned.standardError;
    const std::string traces = ReadFileBytes(complete.WorkDirectory() / "samplepkdet.txt");

    struct StatusCase {
        int status;
        int exitCode;
        std::string standardError;
    };
    const StatusCase cases[] = {
        {0, 0, ""},
        {5, 1, "msexport: error: the export ended with status 5 after both files were complete"},
        {1, 1, "msexport: error: the export ended with status 1 after both files were complete"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        const std::string scenario =
            std::string("{") + kShortChromatograms +
            R"(, "exit": {"operation": "HostCurrentDataFile", "how": "_exitAtEnd", "status": )" +
            std::to_string(c.status) + "}}";
        ExportRun run;
        const ProcessOutcome outcome = run.Run({scenario, {}, false, {}});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.ending;
        EXPECT_EQ(outcome.standardError, c.standardError.empty() ? "" : c.standardError + "\n");
        EXPECT_EQ(run.WrittenFiles(), (std::vector<std::string>{"sample.txt", "samplepkdet.txt"}));
        EXPECT_TRUE(ReadFileBytes(run.WorkDirectory() / "samplepkdet.txt") == traces);
    }
}

// The host may end the program at any moment (here from inside a library call, as a library could
// too); the worker must end with it rather than go on writing files after the host saw the end.
TEST(LibraryEndsTheProcess, TheWorkerEndsWithTheProgram) {
    const std::string scenario =
        std::string("{") + kFiveShortScans +
        R"(, "exit": {"operation": "RawLoadSpectrum", "call": 3, "how": "killParent"}})";
    ExportRun run;
    const ProcessOutcome outcome = run.Run({scenario, {}, false, {}});
    EXPECT_NE(outcome.exitCode, 0) << outcome.ending;
    EXPECT_EQ(run.WrittenFiles(), std::vector<std::string>{"sample.txt"})
        << "the worker outlived the program";
}

}  // namespace
}  // namespace msexport::testing
