// Runs the peak search over many simulated LC runs and prints how often the four criteria hold,
// per run and per role of peak. Usage:
//   trelmo_peak_accuracy [--runs N] [--first-seed S] [--uneven] [--params FILE] [--worst K]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "PeakFinder.h"
#include "PeakScoring.h"
#include "ShippedParameters.h"

namespace {

using hostkit::simulator::LcRunSettings;
using hostkit::simulator::PeakRole;
using hostkit::simulator::RoleName;
using hostkit::trelmo::testing::Criteria;
using hostkit::trelmo::testing::Judge;
using hostkit::trelmo::testing::PeakOutcome;
using hostkit::trelmo::testing::Score;
using hostkit::trelmo::testing::TraceScore;

// What the command line sets: Parse fills it and Run reads it. Without flags the tool takes seeds
// 1 to 100 on the plain settings.
struct Options {
    int runs = 100;
    std::uint64_t firstSeed = 1;
    bool uneven = false;
    bool dense = false;
    std::string params = TRELMO_EXAMPLE_PARAMS;
    bool verbose = false;
};

// Flags are read left to right, so a repeated one overrides the earlier. An unknown flag, a
// missing value or a number that std::stoi or std::stoull cannot read throws, and main reports it.
Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Captures i by reference, so taking a value also steps the loop past it: with "--runs 20"
        // at 1 and 2, i moves to 2 and the loop goes on at 3. Call it once per flag.
        const auto value = [&] {
            if (i + 1 >= argc) {
                throw std::invalid_argument(std::string(arg) + " needs a value");
            }
            return std::string(argv[++i]);
        };
        if (arg == "--runs") {
            options.runs = std::stoi(value());
        } else if (arg == "--first-seed") {
            options.firstSeed = std::stoull(value());
        } else if (arg == "--dense") {
            options.dense = true;
        } else if (arg == "--uneven") {
            options.uneven = true;
        } else if (arg == "--params") {
            options.params = value();
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            throw std::invalid_argument("unknown option " + std::string(arg));
        }
    }
    return options;
}

// Serves both the line of one run and the rows of the role table, so its widths must match the
// header in Run: a percentage takes 8 places plus the sign, under a heading of 9. Errors arrive as
// fractions, hence the factor of 100.
void PrintCriteria(const char* what, const Criteria& c) {
    std::printf("%-16s %5zu %6zu %8zu %9.3f %8.2f%% %8.2f%%  %s\n", what, c.required, c.missed,
                c.spurious, c.apexErrorScans, 100 * c.heightError, 100 * c.areaError,
                c.Hold() ? "holds" : "fails");
}

void PrintPeak(const PeakOutcome& o) {
    std::printf("    %-15s scan %7.1f fwhm %5.1f tau/s %.2f h/noise %7.1f %s",
                std::string(RoleName(o.truth.role)).c_str(), o.truth.apexScan, o.truth.fwhmScans,
                o.truth.tauPerSigma, o.truth.height / o.truth.noise, o.found ? "" : "MISSED");
    // A missed peak has no measured values to compare, so its line ends after MISSED.
    if (o.found) {
        std::printf("apex %+6.2f height %+6.2f%% area %+6.2f%%", o.apexErrorScans,
                    100 * o.heightError, 100 * o.areaError);
    }
    std::printf("\n");
}

// The share of the trace's scans where the signal put in reaches half a noise deviation.
double InsideShare(const hostkit::simulator::SimulatedTrace& trace) {
    std::size_t inside = 0;
    for (std::size_t i = 0; i < trace.intensities.size(); ++i) {
        inside += trace.signal[i] >= 0.5 * trace.baselineNoise[i] ? 1 : 0;
    }
    return static_cast<double>(inside) / static_cast<double>(trace.intensities.size());
}

// Scores each run over its two traces together, while the same outcomes also gather by role across
// all runs for the closing table.
void Run(const Options& options) {
    const hostkit::IntegrationParams params =
        hostkit::trelmo::testing::ShippedParameters(options.params.c_str());
    LcRunSettings settings =
        options.dense ? hostkit::simulator::DenseLcRunSettings() : LcRunSettings{};
    // Set after the choice of settings, so --uneven combines with --dense.
    settings.unevenSpacing = options.uneven;

    std::map<PeakRole, std::vector<PeakOutcome>> byRole;
    std::map<PeakRole, std::size_t> spuriousByRole;
    int holding = 0;
    std::size_t nonPositive = 0;
    double worstArea = 0.0;
    PeakOutcome worst;
    std::uint64_t worstSeed = 0;
    double insideShare = 0.0;
    std::size_t ticPeaks = 0;
    for (int run = 0; run < options.runs; ++run) {
        // Seeds are consecutive, so a run printed with its seed can be repeated alone with
        // --first-seed and --runs 1.
        const std::uint64_t seed = options.firstSeed + static_cast<std::uint64_t>(run);
        const auto lc = hostkit::simulator::SimulateLcRun(settings, seed);
        std::vector<PeakOutcome> outcomes;
        std::size_t spurious = 0;
        for (const auto* trace : {&lc.tic, &lc.mass}) {
            const auto search =
                hostkit::trelmo::FindPeaks(trace->minutes, trace->intensities, params);
            const TraceScore score = Score(*trace, search.peaks);
            for (const auto& peak : search.peaks) {
                // Counts a peak once if either value is not above zero; a NaN counts too, as it
                // fails the comparison.
                nonPositive += peak.height > 0.0 && peak.area > 0.0 ? 0 : 1;
            }
            // The address tells which of the two traces this is. The peaks counted are those
            // simulated, not those found.
            if (trace == &lc.tic) {
                ticPeaks += trace->peaks.size();
                insideShare += InsideShare(*trace);
            }
            outcomes.insert(outcomes.end(), score.peaks.begin(), score.peaks.end());
            spurious += score.spuriousNear.size();
            for (const auto& o : score.peaks) {
                byRole[o.truth.role].push_back(o);
            }
            for (PeakRole role : score.spuriousNear) {
                ++spuriousByRole[role];
            }
        }
        for (const auto& o : outcomes) {
            // Missed peaks and those not required stay out of the worst area error. The strict
            // comparison keeps the first of equals.
            if (o.required && o.found && std::abs(o.areaError) > worstArea) {
                worstArea = std::abs(o.areaError);
                worst = o;
                worstSeed = seed;
            }
        }
        const Criteria criteria = Judge(outcomes, spurious);
        holding += criteria.Hold() ? 1 : 0;
        // A failing run is listed peak by peak even without --verbose.
        if (options.verbose || !criteria.Hold()) {
            std::printf("seed %llu: ", static_cast<unsigned long long>(seed));
            PrintCriteria("run", criteria);
            for (const auto& o : outcomes) {
                PrintPeak(o);
            }
        }
    }
    std::printf("\n%-16s %5s %6s %8s %9s %9s %9s\n", "role", "peaks", "missed", "spurious",
                "apex/scan", "height", "area");
    for (const auto& [role, outcomes] : byRole) {
        // Judged on the outcomes of all runs pooled, so "holds" here says nothing of single runs.
        // A role without spurious peaks reads as 0 from the map.
        PrintCriteria(std::string(RoleName(role)).c_str(), Judge(outcomes, spuriousByRole[role]));
    }
    std::printf(
        "\nnon-positive heights or areas: %zu; worst area error of a required peak: "
        "%.2f%%; TIC: %.1f peaks a run, %.1f%% of the trace inside peaks\n",
        nonPositive, 100 * worstArea, static_cast<double>(ticPeaks) / options.runs,
        100 * insideShare / options.runs);
    // While this is zero, worst and worstSeed still hold their initial values.
    if (worstArea > 0.0) {
        std::printf("worst, seed %llu:", static_cast<unsigned long long>(worstSeed));
        PrintPeak(worst);
    }
    std::printf("\ncriteria hold on %d of %d runs (seeds %llu to %llu, %s spacing)\n", holding,
                options.runs, static_cast<unsigned long long>(options.firstSeed),
                static_cast<unsigned long long>(options.firstSeed +
                                                static_cast<std::uint64_t>(options.runs) - 1),
                options.uneven ? "uneven" : "even");
}

}  // namespace

// Returns 0 even when runs fail the criteria; 2 means an exception ended the work.
int main(int argc, char** argv) {
    try {
        Run(Parse(argc, argv));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trelmo_peak_accuracy: error: %s\n", error.what());
        return 2;
    }
}
