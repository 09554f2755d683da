// The spectrum file of whole runs: the real program against the scripted fake host.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "support/ExportRun.h"
#include "support/RunCase.h"
#include "support/TestFiles.h"

namespace msexport::testing {
namespace {

// Two functions; the values show four decimals of the exact binary value, halves away from zero,
// no minus sign on a value that rounds to zero, and all integer digits.
constexpr std::string_view kTwoFunctions = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 2},
  "functions": [
    {"scans": [{"points": [[100.25, 1500], [0.03125, -2.5]]},
               {"points": [[1234567.5, 0.00005]]}]},
    {"scans": [{"points": [[-0.00004, 12.5]]}]}
  ]
})";

// The trace export reads the header again; from here on it finds no function, so these runs
// end with a trace file of the six trace headings alone.
constexpr std::string_view kZeroPointScan = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [1, 0]},
  "functions": [{"scans": [{"pointCount": 0}, {"points": [[1.5, 2]]}]}]
})";

constexpr std::string_view kScanCountsZeroAndNegative = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [3, 0]},
  "functions": [{"scanCount": 0}, {"scanCount": -4}, {"scans": [{"points": [[3, 4]]}]}]
})";

constexpr std::string_view kNoFunctions = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 0}
})";

constexpr std::string_view kNegativeFunctionCount = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": -3},
  "functions": [{"scans": [{"points": [[1, 2]]}]}]
})";

// The statistics read of scans 1 and 3 writes nothing: scan 1 finds the zero-filled record,
// scan 3 the count scan 2 left.
constexpr std::string_view kStatsWriteNothing = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [1, 0]},
  "functions": [{"scans": [
    {"statsWriteNothing": true, "points": [[9, 9]]},
    {"points": [[1, 2], [3, 4]]},
    {"statsWriteNothing": true, "points": [[5, 6], [7, 8], [9, 9]]}
  ]}]
})";

// The arrays are new and zero for every scan: scan 2's second point was never written. Scan 1
// lists a value more than it asks for, which the library writes into the spare element.
constexpr std::string_view kFreshArrays = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [1, 0]},
  "functions": [{"scans": [{"pointCount": 2, "points": [[1, 2], [3, 4], [5, 6]]},
                           {"pointCount": 2, "points": [[7, 8]]}]}]
})";

// A closed library may end the process itself; the lines written before stay in the file.
constexpr std::string_view kLibraryEndsTheProcess = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 1},
  "functions": [{"scans": [{"points": [[1, 2]]}, {"points": [[3, 4]]}, {"points": [[5, 6]]}]}],
  "exit": {"operation": "RawLoadSpectrum", "call": 3, "status": 3}
})";

// The same library, saying why on standard error before it ends the process.
constexpr std::string_view kLibraryExplainsItsEnd = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 1},
  "functions": [{"scans": [{"points": [[1, 2]]}, {"points": [[3, 4]]}, {"points": [[5, 6]]}]}],
  "exit": {"operation": "RawLoadSpectrum", "call": 3, "status": 3,
           "message": "RawData: RawLoadSpectrum: cannot read scan 3"}
})";

constexpr std::string_view kNegativePointCount = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 2},
  "functions": [
    {"scans": [{"points": [[1, 2]]}, {"pointCount": -1}, {"points": [[3, 4]]}]},
    {"scans": [{"points": [[5, 6]]}]}
  ]
})";

// Arrays of two billion points take more than a 32-bit process can address; a 64-bit one must not
// try either, whatever an overcommitting system would promise.
constexpr std::string_view kHugePointCount = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 2},
  "functions": [
    {"scans": [{"points": [[1, 2]]}, {"pointCount": 2147483647}, {"points": [[3, 4]]}]},
    {"scans": [{"points": [[5, 6]]}]}
  ]
})";

constexpr std::string_view kEmptyReference = R"({"comment": "the lookup writes nothing"})";

constexpr std::string_view kDirectoryUnterminated = R"({
  "reference": {"directoryUnterminated": true, "name": "sample"},
  "header": {"functionCount": 1},
  "functions": [{"scans": [{"points": [[1, 2]]}]}]
})";

constexpr std::string_view kNameUnterminated = R"({
  "reference": {"nameUnterminated": true},
  "header": {"functionCount": 1},
  "functions": [{"scans": [{"points": [[1, 2]]}]}]
})";

constexpr std::string_view kOneScan = R"({
  "reference": {"name": "sample"},
  "header": {"functionCount": 1},
  "functions": [{"scans": [{"points": [[1, 2]]}]}]
})";

TEST(SpectrumFile, WholeRunsWriteTheScriptedFiles) {
    const RunCase cases[] = {
        {"headings and point lines", kTwoFunctions, "sample", "two-functions.txt",
         "two-functions-pkdet.txt"},
        {"a scan of zero points has its heading alone", kZeroPointScan, "sample",
         "zero-point-scan.txt", "six-traces-pkdet.txt"},
        {"functions of zero and negative scan counts write nothing", kScanCountsZeroAndNegative,
         "sample", "third-function-only.txt", "six-traces-pkdet.txt"},
        {"function count zero: an empty file", kNoFunctions, "sample", "empty.txt",
         "six-traces-pkdet.txt"},
        {"negative function count: an empty file", kNegativeFunctionCount, "sample", "empty.txt",
         "six-traces-pkdet.txt"},
        {"a statistics read that writes nothing keeps the count", kStatsWriteNothing, "sample",
         "kept-point-count.txt", "six-traces-pkdet.txt"},
        {"the value arrays are zero for every scan", kFreshArrays, "sample", "fresh-arrays.txt",
         "six-traces-pkdet.txt"},
        {"a library that ends the process keeps the lines written",
         kLibraryEndsTheProcess,
         "sample",
         "two-scans-before-exit.txt",
         kNoFile,
         1,
         {"RawData ended the process during RawLoadSpectrum (scan 3 of function 1) with status 3"}},
        {"a negative point count ends the run; earlier lines stay",
         kNegativePointCount,
         "sample",
         "before-unusable-count.txt",
         kNoFile,
         1,
         {"scan 2 of function 1", "negative count (-1)"}},
        {"a point count too large to hold ends the run; earlier lines stay",
         kHugePointCount,
         "sample",
         "before-unusable-count.txt",
         kNoFile,
         1,
         {"scan 2 of function 1: the raw-data library reports 2147483647 points, more than this "
          "process can hold"}},
        {"an empty reference names the files by their suffixes", kEmptyReference, "", "empty.txt",
         "six-traces-pkdet.txt"},
        {"an unterminated directory text: no file at all",
         kDirectoryUnterminated,
         "sample",
         kNoFile,
         kNoFile,
         1,
         {"directory text"}},
        {"an unterminated name text: no file at all",
         kNameUnterminated,
         "",
         kNoFile,
         kNoFile,
         1,
         {"name text"}},
        {"without the host-link library no file is written",
         kOneScan,
         "sample",
         kNoFile,
         kNoFile,
         1,
         {"HostBridge", platform::LibraryFileName("HostBridge"), "HostCurrentDataFile"},
         HostLibraries::WithoutHostBridge},
        {"without the raw-data library the spectrum file stays empty",
         kOneScan,
         "sample",
         "empty.txt",
         kNoFile,
         1,
         {"RawData", platform::LibraryFileName("RawData"), "RawLoadHeader"},
         HostLibraries::WithoutRawData},
        {"a missing operation ends the run at its first call",
         kOneScan,
         "sample",
         "empty.txt",
         kNoFile,
         1,
         {"RawData: operation RawLoadSpectrum not found in library " +
          platform::LibraryFileName("RawData")},
         HostLibraries::RawDataWithoutSpectrumRead},
    };
    for (const RunCase& c : cases) {
        ExpectRunAsScripted(c);
    }
}

std::string Heading(int function, int scan) {
    char line[64];
    std::snprintf(line, sizeof line, "Function %04d  Scan %06d\r\n", function, scan);
    return line;
}

// Numbers wider than their patterns keep every digit. Function 10000 holds a million scans,
// the first with one point, the rest empty; the trace export then finds no function.
TEST(SpectrumFile, WritesScanAndFunctionNumbersWithAllTheirDigits) {
    constexpr std::string_view kWide = R"({
      "reference": {"name": "wide"},
      "header": {"functionCounts": [10000, 0]},
      "functions": [{"number": 10000, "scanCount": 1000000, "scans": [{"points": [[1, 2]]}]}]
    })";
    std::string expected = Heading(10000, 1) + "1.0000     2.0000\r\n";
    for (int scan = 2; scan <= 1000000; ++scan) {
        expected += Heading(10000, scan);
    }

    ExportRun run;
    const ProcessOutcome outcome = run.Run({kWide, {}, false, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.ending << "\n" << outcome.standardError;
    const std::string written = ReadFileBytes(run.WorkDirectory() / "wide.txt");
    EXPECT_TRUE(written == expected)
        << "wide.txt: " << written.size() << " bytes, expected " << expected.size()
        << "; ends with ["
        << written.substr(written.size() - std::min<std::size_t>(written.size(), 60)) << "]";
    ExpectFileAsExpected(run.WorkDirectory() / "widepkdet.txt", "six-traces-pkdet.txt");
}

TEST(SpectrumFile, ASecondRunReplacesBothFiles) {
    ExportRun run;
    ASSERT_EQ(run.Run({kTwoFunctions, {}, true, std::nullopt}).exitCode, 0);
    const ProcessOutcome second = run.Run({kNoFunctions, {}, true, std::nullopt});
    EXPECT_EQ(second.exitCode, 0) << second.standardError;
    ExpectFileAsExpected(run.WorkDirectory() / "sample.txt", "empty.txt");
    ExpectFileAsExpected(run.WorkDirectory() / "samplepkdet.txt", "six-traces-pkdet.txt");
}

// The directory text is used as it is, relative to the current directory here: the files go
// into it when it exists, and the run ends naming the file when it does not.
TEST(SpectrumFile, TheDirectoryTextPlacesTheFiles) {
    constexpr std::string_view kIntoOut = R"({
      "reference": {"directory": "out/", "name": "sample"},
      "header": {"functionCount": 2},
      "functions": [
        {"scans": [{"points": [[100.25, 1500], [0.03125, -2.5]]},
                   {"points": [[1234567.5, 0.00005]]}]},
        {"scans": [{"points": [[-0.00004, 12.5]]}]}
      ]
    })";
    constexpr std::string_view kIntoMissing = R"({
      "reference": {"directory": "missing/", "name": "sample"},
      "header": {"functionCount": 0}
    })";

    ExportRun run;
    std::filesystem::create_directory(run.WorkDirectory() / "out");
    const ProcessOutcome placed = run.Run({kIntoOut, {}, true, std::nullopt});
    EXPECT_EQ(placed.exitCode, 0) << placed.standardError;
    ExpectFileAsExpected(run.WorkDirectory() / "out" / "sample.txt", "two-functions.txt");
    ExpectFileAsExpected(run.WorkDirectory() / "out" / "samplepkdet.txt",
                         "two-functions-pkdet.txt");

    const ProcessOutcome refused = run.Run({kIntoMissing, {}, true, std::nullopt});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(CheckErrorLine(refused.standardError, {"'missing/sample.txt'"}), "");
    EXPECT_EQ(run.WrittenFiles(), std::vector<std::string>{"out"});
}

struct WriteFailureCase {
    const char* what;
    std::uintmax_t limit;
    std::string failingFile;
    std::string completeFile;  // written in full before the failure, or empty
};

// The system refuses to grow a file past the limit; the program must notice, name the file and
// write nothing after it, rather than be ended by the signal that comes with the refusal.
TEST(SpectrumFile, AWriteFailureEndsTheRunNamingTheFile) {
    if (!FileSizeLimitSupported()) {
        GTEST_SKIP() << "no file-size limit on this system";
    }
    const WriteFailureCase cases[] = {
        {"the spectrum file", 40, "sample.txt", ""},
        {"the trace file", 200, "samplepkdet.txt", "sample.txt"},
    };
    for (const WriteFailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        // The spectrum file is 173 bytes, the trace file 478; no call log, which the limit
        // would also cut short.
        const ProcessOutcome outcome = run.Run({kTwoFunctions, {}, false, c.limit});
        EXPECT_EQ(outcome.exitCode, 1) << outcome.ending;
        EXPECT_EQ(CheckErrorLine(outcome.standardError, {"'" + c.failingFile + "'"}), "");
        EXPECT_LE(std::filesystem::file_size(run.WorkDirectory() / c.failingFile), c.limit);
        if (!c.completeFile.empty()) {
            ExpectFileAsExpected(run.WorkDirectory() / c.completeFile, "two-functions.txt");
        } else {
            EXPECT_FALSE(std::filesystem::exists(run.WorkDirectory() / "samplepkdet.txt"));
        }
    }
}

// Started without standard error (or without any standard stream), the program must not let a
// report file take its place: its own error line, or a library's message, would land in the report.
TEST(SpectrumFile, ClosedStandardStreamsLeaveTheReportsAsWritten) {
    struct ClosedStreamsCase {
        const char* what;
        ClosedStreams closed;
        std::string_view scenario;
        int exitCode;
        std::string_view spectrumFile;
    };
    const ClosedStreamsCase cases[] = {
        {"a complete run without any", ClosedStreams::All, kTwoFunctions, 0, "two-functions.txt"},
        {"a library's message without standard error", ClosedStreams::StandardError,
         kLibraryExplainsItsEnd, 1, "two-scans-before-exit.txt"},
        {"a failed run without standard error", ClosedStreams::StandardError, kNegativePointCount,
         1, "before-unusable-count.txt"},
        {"a failed run without any", ClosedStreams::All, kNegativePointCount, 1,
         "before-unusable-count.txt"},
    };
    for (const ClosedStreamsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        const ProcessOutcome outcome = run.Run({c.scenario, {}, false, std::nullopt, c.closed});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.ending;
        ExpectFileAsExpected(run.WorkDirectory() / "sample.txt", c.spectrumFile);
    }
}

}  // namespace
}  // namespace msexport::testing
