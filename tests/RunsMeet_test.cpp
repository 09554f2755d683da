// Two runs of the same acquisition at once: the one that gets a report file first is its only
// writer until it ends. The other is refused at once with a line naming the file, however it then
// ends, and the first run's reports come out byte for byte as a lone run's.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ExportRun.h"
#include "support/LibraryEndings.h"
#include "support/TestFiles.h"

namespace msexport::testing {
namespace {

// Both reports, each with more than one piece: 300 scans of 500 points, some 3 MB, then
// chromatograms and peaks.
std::string Acquisition() {
    std::string scans;
    for (int scan = 1; scan <= 300; ++scan) {
        scans += std::string(scan == 1 ? "" : ", ") + R"({"pointCount": 500, "points": [[)" +
                 std::to_string(scan) + ", 1.5]]}";
    }
    return R"("reference": {"name": "sample"}, "header": {"functionCounts": [1]},
              "functions": [{"scans": [)" +
           scans + R"(], "traces": {"TIC": [[0.5, 10, 1], [1, 20, 2], [1.5, 30, 3]],
                                     "BPI": [[0.5, 4, 1], [1, 5, 2], [1.5, 6, 3]]}}],
              "peakFinds": [{"peaks": [[1, 20, 300]]}, {"peaks": [[1.5, 6, 7]]}])";
}

constexpr auto kRowBound = std::chrono::seconds(10);
constexpr unsigned kRowBoundSeconds = 10;

// Where the first run is held while the second one runs.
struct Point {
    const char* what;
    const char* operation;
    int call;
    // A report file of the first run is open, or finished and still claimed, at this point.
    bool holdsAReport;
};

// How the second run ends: by itself, or by a library of its own asking the program to stop or
// killing it, in its lookup (before any report is opened) or in its second scan (with its
// spectrum file open, should it have got the file).
struct SecondRun {
    const char* what;
    const char* how;        // the scenario's "how", or null to run on
    const char* operation;  // the call it ends in
    int call;
    const char* line;  // the error line of that ending; null: no line
};

std::string Scenario(const std::string& extra) {
    return "{" + Acquisition() + extra + "}";
}

std::string PausedAt(const Point& point, const std::filesystem::path& reached,
                     const std::filesystem::path& release) {
    return Scenario(R"(, "pause": {"operation": ")" + std::string(point.operation) +
                    R"(", "call": )" + std::to_string(point.call) + R"(, "reached": )" + "\"" +
                    reached.generic_string() + R"(", "release": ")" + release.generic_string() +
                    "\"}");
}

std::string EndedAs(const SecondRun& way) {
    if (way.how == nullptr) {
        return Scenario("");
    }
    return Scenario(R"(, "exit": {"operation": ")" + std::string(way.operation) + R"(", "call": )" +
                    std::to_string(way.call) + R"(, "how": ")" + way.how + "\"}");
}

bool AppearsInTime(const std::filesystem::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + kRowBound;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Reports {
    std::string spectra;
    std::string traces;
};

Reports ReportsIn(const std::filesystem::path& directory) {
    return {ReadFileBytes(directory / "sample.txt"), ReadFileBytes(directory / "samplepkdet.txt")};
}

void ExpectReportsOfALoneRun(const ExportRun& run, const Reports& lone) {
    ASSERT_EQ(run.WrittenFiles(), (std::vector<std::string>{"sample.txt", "samplepkdet.txt"}));
    const Reports written = ReportsIn(run.WorkDirectory());
    EXPECT_TRUE(written.spectra == lone.spectra) << written.spectra.size() << " bytes";
    EXPECT_TRUE(written.traces == lone.traces) << written.traces.size() << " bytes";
}

// Ends in the lookup happen whatever the first run holds; the others only to a run that got the
// spectrum file.
void ExpectSecondRunAsItEnded(const ProcessOutcome& second, const Point& point,
                              const SecondRun& way) {
    const bool endsAsScripted =
        way.how != nullptr &&
        (std::string(way.operation) == "HostCurrentDataFile" || !point.holdsAReport);
    if (way.how == nullptr && !point.holdsAReport) {
        EXPECT_EQ(second.exitCode, 0) << second.ending << "\n" << second.standardError;
        EXPECT_EQ(second.standardError, "");
    } else if (!endsAsScripted) {
        EXPECT_EQ(second.exitCode, 1) << second.ending;
        EXPECT_EQ(CheckErrorLine(second.standardError,
                                 {"cannot create report file 'sample.txt': another run is "
                                  "writing it"}),
                  "");
    } else {
        EXPECT_NE(second.exitCode, 0) << second.ending;
        EXPECT_EQ(way.line != nullptr ? CheckErrorLine(second.standardError, {way.line})
                                      : second.standardError,
                  "");
    }
}

TEST(RunsMeet, TheFirstRunKeepsItsReportsWhole) {
    ExportRun lone;
    const ProcessOutcome loneOutcome = lone.Run({Scenario(""), {}, false, {}});
    ASSERT_EQ(loneOutcome.exitCode, 0) << loneOutcome.ending << "\n" << loneOutcome.standardError;
    const Reports loneReports = ReportsIn(lone.WorkDirectory());

    const Point points[] = {
        {"before the first report is opened", "HostCurrentDataFile", 1, false},
        {"writing the spectrum file, its lines still in the buffer", "RawLoadSpectrum", 2, true},
        {"writing the spectrum file, past its first megabyte", "RawLoadSpectrum", 150, true},
        {"writing the trace file, the spectrum file finished", "RawLoadTrace", 2, true},
        {"finding the peaks, every chromatogram written", "PeakFindInTrace", 1, true},
    };
    std::vector<SecondRun> ways = {
        {"the second run goes on", nullptr, nullptr, 0, nullptr},
        {"the second run is killed in its lookup", "killParent", "HostCurrentDataFile", 1, nullptr},
        {"the second run is killed in its second scan", "killParent", "RawLoadSpectrum", 2,
         nullptr},
    };
    if (StopRequestWay() != nullptr) {
        ways.push_back({"the second run is asked to stop in its lookup", StopRequestWay(),
                        "HostCurrentDataFile", 1,
                        "the run was stopped with a termination request (SIGTERM) during "
                        "HostBridge's HostCurrentDataFile"});
        ways.push_back({"the second run is asked to stop in its second scan", StopRequestWay(),
                        "RawLoadSpectrum", 2,
                        "the run was stopped with a termination request (SIGTERM) during "
                        "RawData's RawLoadSpectrum (scan 2 of function 1)"});
    }
    for (const Point& point : points) {
        for (const SecondRun& way : ways) {
            SCOPED_TRACE(std::string(point.what) + "; " + way.what);
            ExportRun run;
            const std::filesystem::path reached = run.Scratch("reached");
            const std::filesystem::path release = run.Scratch("release");
            ProcessRequest first = run.Request({PausedAt(point, reached, release), {}, false, {}});
            first.wallSecondsLimit = 2 * kRowBoundSeconds;
            ProcessRequest second = run.Request({EndedAs(way), {}, false, {}});
            second.wallSecondsLimit = kRowBoundSeconds;

            std::optional<ProcessOutcome> firstOutcome;
            std::thread firstRun([&] { firstOutcome = RunProcess(first); });
            const bool paused = AppearsInTime(reached);
            std::optional<ProcessOutcome> secondOutcome;
            if (paused) {
                secondOutcome = RunProcess(second);
            }
            WriteFileBytes(release, "");
            firstRun.join();

            ASSERT_TRUE(paused) << "the first run never reached " << point.operation;
            ExpectSecondRunAsItEnded(*secondOutcome, point, way);
            EXPECT_EQ(firstOutcome->exitCode, 0) << firstOutcome->ending << "\n"
                                                 << firstOutcome->standardError;
            EXPECT_EQ(firstOutcome->standardError, "");
            ExpectReportsOfALoneRun(run, loneReports);
        }
    }
}

}  // namespace
}  // namespace msexport::testing
