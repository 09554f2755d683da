// trelmo-peaks: the peaks the integration library finds in an acquisition's traces, with the
// bounds and baseline of each, as JSON, for a picture of what was integrated.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ParameterSet.h"
#include "PeakListing.h"

namespace {

constexpr int kFailed = 1;
constexpr int kBadCommandLine = 2;

constexpr const char* kUsage = R"(Usage: trelmo-peaks ACQUISITION PARAMETERS

Runs the integration library's peak search on the TIC, BPI and mass-44 traces of every function
of ACQUISITION (.mzML or .mzML.gz) with the parameter set in the file PARAMETERS (key = value
lines, as in <host directory>/integration/<name>.params), and prints per trace, function and
peak its number, top, start and end (minutes), baseline at start and at end, height and area
(intensity x seconds) as JSON on standard output: the same peaks, in the same order and with the
same values, as the trace file's peak lines.

  -h, --help   this text

Exit status: 0 printed, 1 the acquisition or the parameter set could not be read, 2 bad
command line.
)";

// Binary mode keeps line ends as they stand in the file. A file that cannot be opened throws,
// which main turns into a message and status 1; an empty one gives an empty string, left to
// ParseParameterSet to judge.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read parameter set " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    // Help counts only as the sole argument: with two arguments a leading "-h" is taken as the
    // acquisition's path.
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs("trelmo-peaks: needs ACQUISITION and PARAMETERS\nTry 'trelmo-peaks --help'.\n",
                   stderr);
        return kBadCommandLine;
    }
    try {
        const std::filesystem::path acquisition = argv[1];
        const std::filesystem::path parameters = argv[2];
        // The set is named after its file: "sets/Fine.params" gives "Fine", and only the last
        // extension goes, so "a.b.params" gives "a.b". Both the parser and the listing get this
        // name.
        const std::string setName = parameters.stem().string();
        const hostkit::IntegrationParams params =
            hostkit::trelmo::ParseParameterSet(ReadText(parameters), setName);
        // The whole text is built before the first byte is printed, so an exception from reading
        // or peak finding leaves standard output empty.
        const std::string json = hostkit::trelmo::PeakListingJson(
            acquisition, setName, hostkit::trelmo::ListPeaks(acquisition, params));
        std::fwrite(json.data(), 1, json.size(), stdout);
        // Flushing here and not at exit lets a failed write of the buffered rest still become the
        // exit status.
        return std::fflush(stdout) == 0 ? 0 : kFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trelmo-peaks: %s\n", error.what());
        return kFailed;
    }
}
