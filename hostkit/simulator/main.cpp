/*
 * Parses the command line, writes the simulated mzML file and, when a manifest path is given, the
 * manifest, then turns the result into an exit status. main handles parse errors and help itself
 * and passes the options on to Run. Run builds one model and gives it to both writers; the
 * manifest must come second, since it takes the WrittenFile that WriteMzml returns. Errors go to
 * standard error.
 */
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "AcquisitionModel.h"
#include "CommandLine.h"
#include "Manifest.h"
#include "MzmlWriter.h"

namespace {

constexpr int kWriteFailed = 1;
constexpr int kBadCommandLine = 2;

int Run(const hostkit::simulator::SimulationOptions& options) {
    try {
        const hostkit::simulator::AcquisitionModel model(options);
        const hostkit::simulator::WrittenFile written =
            hostkit::simulator::WriteMzml(options, model);
        if (!options.manifest.empty()) {
            hostkit::simulator::WriteManifest(options, model, written);
        }
        std::printf("msxsim: wrote %s: %lld spectra, %d chromatograms, %llu bytes\n",
                    options.output.c_str(), static_cast<long long>(written.spectra),
                    written.chromatograms, static_cast<unsigned long long>(written.bytes));
        return 0;
    } catch (const std::invalid_argument& error) {
        // Options that each look fine but cannot make a file together (ions on one grid point).
        std::fprintf(stderr, "msxsim: %s\n", error.what());
        // std::invalid_argument derives from std::exception, so this handler has to stand first;
        // after the general one, an impossible combination of options would end with status 1.
        return kBadCommandLine;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "msxsim: %s\n", error.what());
        return kWriteFailed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    hostkit::simulator::CommandLine commandLine;
    try {
        commandLine = hostkit::simulator::ParseCommandLine(arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "msxsim: %s\nTry 'msxsim --help'.\n", error.what());
        return kBadCommandLine;
    }
    if (commandLine.help) {
        std::fputs(hostkit::simulator::UsageText().c_str(), stdout);
        return 0;
    }
    return Run(commandLine.options);
}
