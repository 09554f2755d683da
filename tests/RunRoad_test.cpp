// The road of whole runs as the fake host sees it: which calls, in which order, with which
// function number in the reference and which constants.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExportRun.h"
#include "support/FakeHost.h"
#include "support/RunCase.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

namespace msexport::testing {
namespace {

// Every field the program does not read is set, so "ref=lookup" in the log shows the record
// reaches each call as the lookup left it, but for the function number.
constexpr std::string_view kRoad = R"({
  "reference": {"name": "road", "third": "third text", "afterNul": "stale", "leading": 3,
                "field776": 776, "field780": 780, "trailing": 9},
  "header": {"functionCount": 2},
  "functions": [
    {"scans": [{"points": [[1, 2]]}], "traces": {"TIC": [[1, 2, 3]]}},
    {"scanCount": 0}
  ],
  "masses": {"44": {"result": 1, "slots": [44]}},
  "peakFinds": [{"peaks": [[1, 2, 3]]}, {"writesNothing": true}, {"peaks": []},
                {"peaks": [[4, 5, 6]]}]
})";

// The whole call log of a run of two functions. Among what it shows: the trace export's header
// read sees the function number the spectrum export left (2); the integration call gets window
// 0, the trace's kind and masses, the "ChrIntegrate" set and three zeros; the program's handle
// and count are never reset, and each block is unlocked again by the next call.
TEST(RunRoad, CallsTheHostInTheOrderOfTheExports) {
    ExportRun run;
    const ProcessOutcome outcome = run.Run({kRoad, {}, true, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ(run.Calls(), ReadLines(ExpectedFile("road.calllog")));
}

// With no function the reference's function number stays what the libraries wrote: the lookup
// wrote 5, each header read writes 9. The peak phase still loads the parameter set and
// classifies every trace, but integrates nothing.
TEST(RunRoad, WithoutFunctionsTheNumberIsTheOneTheLibrariesLeft) {
    constexpr std::string_view kNoFunctions = R"({
      "reference": {"name": "none", "functionNumber": 5},
      "header": {"functionCount": 0, "functionNumber": 9},
      "masses": {"44": {"result": 1, "slots": [44]}}
    })";
    ExportRun run;
    const ProcessOutcome outcome = run.Run({kNoFunctions, {}, true, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
    EXPECT_EQ(run.Calls(), (std::vector<std::string>{
                               "HostCurrentDataFile",
                               "RawLoadHeader fn=5 ref=lookup",
                               "RawLoadHeader fn=9 ref=lookup",
                               "PeakLoadParams name=\"ChrIntegrate\"",
                               "PeakLoadParams name=\"ChrIntegrate\"",
                               "PeakLoadParams name=\"ChrIntegrate\"",
                               "RawIsAnalogText text=\"44\"",
                               "RawMassesFromText text=\"44\" capacity=33 scratch=0",
                           }));
    ExpectFileAsExpected(run.WorkDirectory() / "none.txt", "empty.txt");
    ExpectFileAsExpected(run.WorkDirectory() / "nonepkdet.txt", "six-traces-pkdet.txt");
}

// "44" neither is analog nor parses here: its integration gets the kind BPI left in the one
// descriptor the export reuses.
TEST(RunRoad, ATraceThatYieldsNothingKeepsThePreviousKind) {
    constexpr std::string_view kNoMasses = R"({
      "reference": {"name": "kinds"},
      "header": {"functionCount": 1},
      "functions": [{"scanCount": 0}]
    })";
    ExportRun run;
    const ProcessOutcome outcome = run.Run({kNoMasses, {}, true, std::nullopt});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.standardError;
    std::vector<std::string> kinds;
    for (const std::string& call : CallsTo(run.Calls(), {"PeakFindInTrace"})) {
        const auto kind = call.find(" kind=");
        kinds.push_back(call.substr(kind + 1, call.find(' ', kind + 1) - kind - 1));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"kind=0", "kind=4", "kind=4"}));
}

}  // namespace
}  // namespace msexport::testing
