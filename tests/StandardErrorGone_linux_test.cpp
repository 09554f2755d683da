// Standard error may be a pipe whose reader is gone, as when the command that started the run
// stopped listening. Writing the error line then fails; the run must still end with status 1
// rather than by the signal such a write raises, whichever process writes the line.

#include <gtest/gtest.h>

#include <string>

#include "support/ExportRun.h"

namespace msexport::testing {
namespace {

struct GoneCase {
    const char* what;
    std::string_view scenario;
};

TEST(StandardErrorGone, AFailedRunStillEndsWithStatusOne) {
    const GoneCase cases[] = {
        {"the worker reports the failure: its report name is a directory",
         R"({"reference": {"name": "sample"}, "header": {"functionCounts": [1]}})"},
        {"the supervisor reports it: a library ends the process after its own message",
         R"({"reference": {"name": "sample"}, "header": {"functionCounts": [1]},
             "exit": {"operation": "RawLoadHeader", "status": 3, "message": "RawData: failed"}})"},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.what);
        ExportRun run;
        if (c.scenario.find("exit") == std::string_view::npos) {
            std::filesystem::create_directory(run.WorkDirectory() / "sample.txt");
        }
        RunSetup setup{c.scenario, {}, false, {}};
        setup.closedStreams = ClosedStreams::StandardErrorReaderGone;
        ProcessRequest request = run.Request(setup);
        request.wallSecondsLimit = 10;
        const ProcessOutcome outcome = RunProcess(request);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.ending;
    }
}

}  // namespace
}  // namespace msexport::testing
