/*
 * Prepares runs of the program under test and gathers what they leave behind. Request turns a
 * setup into a scenario file and a process request, and Run executes that request at once. Both
 * advance the same run counter, which also picks the log that Calls reads, so a run's calls must
 * be read before the next request is made.
 */
#include "ExportRun.h"

#include <algorithm>

#include "FakeHost.h"
#include "TestPaths.h"

namespace msexport::testing {

ExportRun::ExportRun() {
    std::filesystem::create_directory(WorkDirectory());
}

std::filesystem::path ExportRun::WorkDirectory() const {
    return dir_ / "work";
}

std::filesystem::path ExportRun::Scratch(std::string_view name) const {
    return dir_ / name;
}

ProcessOutcome ExportRun::Run(const RunSetup& setup) {
    return RunProcess(Request(setup));
}

ProcessRequest ExportRun::Request(const RunSetup& setup) {
    // Counted before the names are built, so the first request writes scenario-1.json and Calls
    // then looks for calls-1.log.
    ++runs_;
    const auto scenario = dir_ / ("scenario-" + std::to_string(runs_) + ".json");
    WriteFileBytes(scenario, setup.scenario);
    ProcessRequest request;
    request.program = ProgramPath();
    request.workingDirectory = WorkDirectory();
    request.librarySearchPath = setup.libraryDirectories;
    if (request.librarySearchPath.empty()) {
        request.librarySearchPath.push_back(FakeHostDirectory());
    }
    request.environment[kScenarioVariable] = scenario.string();
    request.environment[kCallLogVariable] =
        setup.logCalls ? (dir_ / ("calls-" + std::to_string(runs_) + ".log")).string() : "";
    // The point as decimal mark, whatever the machine's regional settings.
    request.environment["LC_ALL"] = "C";
    request.fileSizeLimit = setup.fileSizeLimit;
    request.closedStreams = setup.closedStreams;
    return request;
}

std::vector<std::string> ExportRun::Calls() const {
    return ReadCallLog(dir_ / ("calls-" + std::to_string(runs_) + ".log"));
}

std::vector<std::string> ExportRun::WrittenFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(WorkDirectory())) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order; sorting lets a test compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string CheckErrorLine(const std::string& standardError,
                           const std::vector<std::string>& fragments) {
    constexpr std::string_view kPrefix = "msexport: error: ";
    // Searching backwards from position 0 can match only at the very start. One line feed in
    // total, standing last, means one complete line: "msexport: error: a\nb\n" has two and fails.
    if (standardError.rfind(kPrefix, 0) != 0 || standardError.empty() ||
        standardError.back() != '\n' ||
        std::count(standardError.begin(), standardError.end(), '\n') != 1) {
        return "not one line \"msexport: error: ...\": [" + standardError + "]";
    }
    for (const std::string& fragment : fragments) {
        if (standardError.find(fragment) == std::string::npos) {
            return "[" + standardError + "] does not name \"" + fragment + "\"";
        }
    }
    return {};
}

}  // namespace msexport::testing
