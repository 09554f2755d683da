// A host may ask the program to stop (SIGTERM, SIGINT, SIGHUP) while a library works. The program
// ends as asked, with the signal, and the file being written keeps the lines finished before the
// call; the worker does not outlive it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExportRun.h"
#include "support/TestFiles.h"

namespace msexport::testing {
namespace {

TEST(StopRequest, EndsTheRunAsAskedKeepingTheFinishedLines) {
    constexpr std::string_view kStoppedAtTheThirdScan = R"({
      "reference": {"name": "sample"}, "header": {"functionCounts": [1, 0]},
      "functions": [{"scans": [{"points": [[1, 2], [3, 4]]}, {"points": [[5, 6]]},
                               {"points": [[7, 8]]}]}],
      "exit": {"operation": "RawLoadSpectrum", "call": 3, "how": "terminateParent"}
    })";
    ExportRun run;
    const ProcessOutcome outcome = run.Run({kStoppedAtTheThirdScan, {}, false, {}});
    EXPECT_FALSE(outcome.exitCode.has_value()) << outcome.ending;
    EXPECT_EQ(outcome.ending, "ended by signal Terminated");
    EXPECT_EQ(CheckErrorLine(outcome.standardError,
                             {"the run was stopped with a termination request (SIGTERM) during "
                              "RawData's RawLoadSpectrum (scan 3 of function 1)"}),
              "");
    EXPECT_EQ(ReadFileBytes(run.WorkDirectory() / "sample.txt"),
              "Function 0001  Scan 000001\r\n1.0000     2.0000\r\n3.0000     4.0000\r\n"
              "Function 0001  Scan 000002\r\n5.0000     6.0000\r\n");
    EXPECT_EQ(run.WrittenFiles(), std::vector<std::string>{"sample.txt"})
        << "the worker outlived the program";
}

}  // namespace
}  // namespace msexport::testing
