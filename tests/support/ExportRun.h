#pragma once

// One run of the real exporter against the scripted fake host, in a scratch directory of its
// own: the scenario and the call log beside an empty working directory, where the program writes
// its files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RunProcess.h"
#include "TestFiles.h"

namespace msexport::testing {

struct RunSetup {
    std::string_view scenario;
    // Empty: the complete fake host.
    std::vector<std::filesystem::path> libraryDirectories;
    bool logCalls = true;
    std::optional<std::uintmax_t> fileSizeLimit;
    ClosedStreams closedStreams = ClosedStreams::None;
};

class ExportRun {
  public:
    ExportRun();

    // Runs the program once more; each run has its own scenario file and call log.
    ProcessOutcome Run(const RunSetup& setup);
    // What Run would start, for a test that starts it itself (beside another run, with bounds).
    ProcessRequest Request(const RunSetup& setup);

    // Where the program runs and writes its files.
    [[nodiscard]] std::filesystem::path WorkDirectory() const;
    // A directory of this run's scratch space for library subsets and the like.
    [[nodiscard]] std::filesystem::path Scratch(std::string_view name) const;
    // The calls the last run made.
    [[nodiscard]] std::vector<std::string> Calls() const;
    // The names of the files in the working directory, sorted.
    [[nodiscard]] std::vector<std::string> WrittenFiles() const;

  private:
    ScratchDirectory dir_;
    int runs_ = 0;
};

// Empty when the message is the single error line the program ends a failed run with and holds
// every fragment; otherwise what is wrong with it.
std::string CheckErrorLine(const std::string& standardError,
                           const std::vector<std::string>& fragments);

}  // namespace msexport::testing
