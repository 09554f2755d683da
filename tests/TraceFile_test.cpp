// The trace file of whole runs: chromatograms, then the peaks the integration library finds.
// The spectrum export of these runs finds no function; the trace export's header read does.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/DynamicLibrary.h"
#include "support/ExportRun.h"
#include "support/FakeHost.h"
#include "support/RunCase.h"
#include "support/TestFiles.h"

namespace msexport::testing {
namespace {

// In function 1 TIC has values for both scans (and one for the spare element), "44" for the
// first only, BPI none: the library cannot read it. Function 2 has no scans; function 3 shows
// the arrays are new and zero for every function.
constexpr std::string_view kChromatograms = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 3]},
  "functions": [
    {"scanCount": 2, "traces": {
      "TIC": [[0.5, 1000, 1], [1.0, 2500.25, 2], [9, 9, 9]],
      "44": [[0.5, 7.5, 1]]}},
    {"scanCount": 0},
    {"scanCount": 2, "traces": {"TIC": [[4, 5, 6]]}}
  ]
})";

// Peaks by trace kind and function; BPI gets an empty block.
constexpr std::string_view kPeaks = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 0}],
  "masses": {"44": {"result": 1, "slots": [44]}},
  "peaks": {
    "0/1": {"peaks": [[1.25, 150, 200.5], [5.5, 42, -5.5]]},
    "4/1": {"peaks": []},
    "1/1": {"peaks": [[0.0625, 1234.5, -0.0004], [999.9995, 0.0005, 0]]}
  }
})";

// In call order. A call that writes nothing leaves the previous handle and count in force; a
// count of zero or less lists nothing, and a count below the block's size lists that many.
constexpr std::string_view kPeakCallsInOrder = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 2]},
  "peakFinds": [
    {"writesNothing": true},
    {"peaks": [[1, 2, 3]]},
    {"writesNothing": true},
    {"peaks": [[9, 9, 9]], "count": -3},
    {"writesNothing": true},
    {"peaks": [[4, 5, 6], [7, 8, 9]], "count": 1}
  ]
})";

constexpr std::string_view kNegativeScanCount = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": -1}]
})";

constexpr std::string_view kHugeScanCount = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 2147483647}]
})";

// The count is the library's word; the block is what it handed over, one peak's worth here.
constexpr std::string_view kCountBeyondTheBlock = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 1, "traces": {"TIC": [[1, 2, 3]]}}],
  "peakFinds": [{"peaks": [[1, 2, 3]], "count": 5000}]
})";

constexpr std::string_view kOneScanTrace = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 1, "traces": {"TIC": [[1, 2, 3]]}}]
})";

// A made-up handle: it locks to no address.
constexpr std::string_view kUnlockableBlock = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 1, "traces": {"TIC": [[1, 2, 3]]}}],
  "peakFinds": [{"handle": 4000000, "count": 2}]
})";

constexpr std::string_view kLibraryEndsTheProcess = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 1, "traces": {"TIC": [[1, 2, 3]]}}],
  "exit": {"operation": "PeakFindInTrace", "call": 1, "status": 4}
})";

constexpr std::string_view kUnlockableEmptyBlock = R"({
  "reference": {"name": "sample"},
  "header": {"functionCounts": [0, 1]},
  "functions": [{"scanCount": 1, "traces": {"TIC": [[1, 2, 3]]}}],
  "peakFinds": [{"handle": 4000000, "count": 0}]
})";

TEST(TraceFile, WholeRunsWriteTheScriptedFiles) {
    const RunCase cases[] = {
        {"chromatograms; no scans; a trace the library cannot read", kChromatograms, "sample",
         "empty.txt", "chromatograms-pkdet.txt"},
        {"peaks by trace and function", kPeaks, "sample", "empty.txt", "peaks-pkdet.txt"},
        {"handle and count persist across a call that writes neither", kPeakCallsInOrder, "sample",
         "empty.txt", "peak-calls-pkdet.txt"},
        {"a negative scan count ends the run before the function's heading",
         kNegativeScanCount,
         "sample",
         "empty.txt",
         "tic-heading-pkdet.txt",
         1,
         {"trace 'TIC' of function 1", "negative count (-1)"}},
        {"a scan count too large to hold ends the run before the function's heading",
         kHugeScanCount,
         "sample",
         "empty.txt",
         "tic-heading-pkdet.txt",
         1,
         {"trace 'TIC' of function 1: the raw-data library reports 2147483647 scans, more than "
          "this process can hold"}},
        {"a peak count beyond the block ends the run before the function's heading",
         kCountBeyondTheBlock,
         "sample",
         "empty.txt",
         "first-phase-and-tic-pkdet.txt",
         1,
         {"Trelmo: trace 'TIC' of function 1: the integration library reports 5000 peaks in a "
          "block that holds 1"}},
        {"without the integration library: the first phase and one heading",
         kOneScanTrace,
         "sample",
         "empty.txt",
         "first-phase-and-tic-pkdet.txt",
         1,
         {"Trelmo", platform::LibraryFileName("Trelmo"), "PeakLoadParams"},
         HostLibraries::WithoutTrelmo},
        {"an integration library that ends the process keeps the lines written",
         kLibraryEndsTheProcess,
         "sample",
         "empty.txt",
         "first-phase-and-tic-pkdet.txt",
         1,
         {"Trelmo ended the process during PeakFindInTrace (trace 'TIC' of function 1) with status "
          "4"}},
        {"a block that locks to nothing with peaks to list",
         kUnlockableBlock,
         "sample",
         "empty.txt",
         "first-phase-and-tic-pkdet.txt",
         1,
         {"trace 'TIC'", "function 1"}},
        {"a block that locks to nothing with no peak to list", kUnlockableEmptyBlock, "sample",
         "empty.txt", "unlockable-empty-block-pkdet.txt"},
    };
    for (const RunCase& c : cases) {
        ExpectRunAsScripted(c);
    }
}

// The library rewrites "44" into "45" in the copy it gets: the first phase's heading was written
// before, every later call and heading sees the new text.
TEST(TraceFile, ARewrittenTraceTextShowsInLaterCallsAndHeadings) {
    constexpr std::string_view kRewrite = R"({
      "reference": {"name": "sample"},
      "header": {"functionCounts": [0, 2]},
      "rewrites": {"RawLoadTrace": {"44": "45"}},
      "masses": {"45": {"result": 1, "slots": [45]}}
    })";
    ExportRun run;
    const ProcessOutcome outcome = run.Run({kRewrite, {}, true, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
    ExpectFileAsExpected(run.WorkDirectory() / "samplepkdet.txt", "rewritten-trace-pkdet.txt");

    const std::vector<std::string> calls = run.Calls();
    EXPECT_EQ(CallsTo(calls, {"RawLoadTrace"}).back(),
              "RawLoadTrace fn=2 ref=lookup text=\"45\" process=-1 first=1 count=0");
    EXPECT_EQ(CallsTo(calls, {"RawIsAnalogText", "RawMassesFromText"}),
              (std::vector<std::string>{"RawIsAnalogText text=\"45\"",
                                        "RawMassesFromText text=\"45\" capacity=33 scratch=0"}));
    const std::vector<std::string> finds = CallsTo(calls, {"PeakFindInTrace"});
    ASSERT_EQ(finds.size(), 6U);
    EXPECT_NE(finds[5].find(" kind=1 masses=45 "), std::string::npos) << finds[5];
}

std::string PeakLine(int number) {
    char line[96];
    std::snprintf(line, sizeof line, "Peak # %03d  Top 001.500   Height 002.000   Area 003.000\r\n",
                  number);
    return line;
}

// The count is a signed 32-bit number: 40000 peaks are all listed, numbered with all digits.
TEST(TraceFile, ListsEveryPeakOfACountAboveThe16BitRange) {
    constexpr std::string_view kManyPeaks = R"({
      "reference": {"name": "many"},
      "header": {"functionCounts": [0, 1]},
      "peakFinds": [{"generated": 40000, "generatedPeak": [1.5, 2, 3]}, {"peaks": []},
                    {"peaks": []}]
    })";
    std::string expected =
        "TIC\r\nFunction 0001\r\nBPI\r\nFunction 0001\r\n44\r\nFunction 0001\r\n"
        "TIC\r\nFunction 0001\r\n";
    for (int peak = 1; peak <= 40000; ++peak) {
        expected += PeakLine(peak);
    }
    expected += "BPI\r\nFunction 0001\r\n44\r\nFunction 0001\r\n";

    ExportRun run;
    const ProcessOutcome outcome = run.Run({kManyPeaks, {}, false, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.ending << "\n" << outcome.standardError;
    const std::string written = ReadFileBytes(run.WorkDirectory() / "manypkdet.txt");
    EXPECT_TRUE(written == expected)
        << "manypkdet.txt: " << written.size() << " bytes, expected " << expected.size();
}

// Each Area is its record's own field, written with the peak pattern: halves away from zero, every
// integer digit, no minus sign on a zero.
TEST(TraceFile, WritesEachPeaksAreaFromItsOwnField) {
    struct AreaCase {
        const char* peak;  // top, height, area
        const char* line;
    };
    const AreaCase cases[] = {
        {"[1, 2, 1516717.875]", "Peak # 001  Top 001.000   Height 002.000   Area 1516717.875"},
        {"[3, 4, -2.5625]", "Peak # 002  Top 003.000   Height 004.000   Area -002.563"},
        {"[5, 6, 1.0625]", "Peak # 003  Top 005.000   Height 006.000   Area 001.063"},
        {"[7, 8, -0.0004]", "Peak # 004  Top 007.000   Height 008.000   Area 000.000"},
        {"[9, 10, 999.9995]", "Peak # 005  Top 009.000   Height 010.000   Area 1000.000"},
        {"[11, 12, 0.0005]", "Peak # 006  Top 011.000   Height 012.000   Area 000.001"},
    };
    std::string peaks;
    std::string expected =
        "TIC\r\nFunction 0001\r\nBPI\r\nFunction 0001\r\n44\r\nFunction 0001\r\n"
        "TIC\r\nFunction 0001\r\n";
    for (const AreaCase& c : cases) {
        peaks += std::string(peaks.empty() ? "" : ", ") + c.peak;
        expected += std::string(c.line) + "\r\n";
    }
    expected += "BPI\r\nFunction 0001\r\n44\r\nFunction 0001\r\n";
    const std::string scenario = R"({
      "reference": {"name": "areas"},
      "header": {"functionCounts": [0, 1]},
      "peakFinds": [{"peaks": [)" +
                                 peaks +
                                 R"(]}, {"peaks": []}, {"peaks": []}]
    })";

    ExportRun run;
    const ProcessOutcome outcome = run.Run({scenario, {}, false, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.ending << "\n" << outcome.standardError;
    EXPECT_EQ(ReadFileBytes(run.WorkDirectory() / "areaspkdet.txt"), expected);
}

}  // namespace
}  // namespace msexport::testing
