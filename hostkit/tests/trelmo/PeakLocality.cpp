// The peaks of the example acquisitions' TIC and BPI traces against those of time fractions of
// them: cuts of a third and of half the run starting every STEP minutes, and the FRACTIONS files
// against the runs they were cut from. Usage:
//   trelmo_peak_locality [--step MINUTES] [--verbose]

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "AcquisitionTraces.h"
#include "PeakLocality.h"
#include "ShippedParameters.h"

namespace {

using hostkit::TraceKind;
using namespace hostkit::trelmo::testing;

// Peaks that lie this far inside a fraction must agree with the whole run's.
constexpr double kMarginMinutes = 1.5;

struct Options {
    // Minutes between the starts of successive cuts. At the default, the 20-minute thirds of a
    // 60-minute run start at 0, 0.25, 0.5 and so on up to about 40, some 160 cuts for each trace.
    double step = 0.25;
    bool verbose = false;
};

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A trailing --step with no value fails the bounds test, falls through to the last branch
        // and is reported as an unknown option, so argv is not read past its end.
        if (arg == "--step" && i + 1 < argc) {
            options.step = std::stod(argv[++i]);
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            throw std::invalid_argument("unknown option " + std::string(arg));
        }
    }
    // Written as a negation so that NaN is refused too. A step of zero would keep the cutting loop
    // in Run from ever advancing.
    if (!(options.step > 0.0)) {
        throw std::invalid_argument("--step must be positive");
    }
    return options;
}

std::vector<hostkit::trelmo::FoundPeak> Peaks(const PlainTrace& trace,
                                              const hostkit::IntegrationParams& params) {
    return hostkit::trelmo::FindPeaks(trace.times, trace.values, params).peaks;
}

void Report(const char* what, const LocalityCount& count, bool verbose) {
    // Share() is 1 when nothing was compared, so an empty count prints 100 %; read the percentage
    // together with the number compared.
    std::printf("%-40s %6zu peaks compared, %6zu agree: %6.2f %%\n", what, count.compared,
                count.agreeing, 100.0 * count.Share());
    if (verbose) {
        for (const std::string& line : count.differences) {
            std::printf("    %s\n", line.c_str());
        }
    }
}

void Run(const Options& options) {
    const hostkit::IntegrationParams params = ShippedParameters();
    LocalityCount total;
    const char* runs[] = {"BSA/BSA1.mzML", "BSA/BSA2.mzML", "BSA/BSA3.mzML",
                          "LCMS-centroided.mzML"};
    for (const char* run : runs) {
        const auto file = kExampleDir / run;
        LocalityCount ofRun;
        for (int function = 1; function <= FunctionCount(file); ++function) {
            for (const TraceKind kind : {TraceKind::TotalIonCurrent, TraceKind::BasePeak}) {
                const PlainTrace trace = ReadTrace(file, function, kind);
                // Also keeps front() and back() below from being called on an empty trace.
                if (trace.times.size() < 3) {
                    continue;
                }
                // Searched once per trace, since each cut is held against the same whole-run
                // peaks.
                const auto whole = Peaks(trace, params);
                const double duration = trace.times.back() - trace.times.front();
                for (const double share : {1.0 / 3.0, 0.5}) {
                    const double length = share * duration;
                    // Only cuts that fit entirely inside the run are taken. Neighbouring cuts
                    // overlap when the step is shorter than the cut, so one peak of the run can be
                    // counted many times.
                    for (double from = trace.times.front(); from + length <= trace.times.back();
                         from += options.step) {
                        const PlainTrace part = Cut(trace, from, from + length);
                        // The margin comes off both ends: a 20-minute cut is judged over its
                        // middle 17 minutes, and one shorter than 3 minutes compares nothing.
                        ofRun.Add(ComparePart(trace.times, whole, part.times, Peaks(part, params),
                                              kMarginMinutes));
                    }
                }
            }
        }
        Report(run, ofRun, options.verbose);
        total.Add(ofRun);
    }
    LocalityCount fractions;
    for (const char* name : {"BSA1", "BSA2", "BSA3"}) {
        const auto whole = kExampleDir / "BSA" / (std::string(name) + ".mzML");
        for (const char* fraction : {"_F1", "_F2"}) {
            const auto part = kExampleDir / "FRACTIONS" / (std::string(name) + fraction + ".mzML");
            // The functions are counted in the fraction, and the same number then picks the trace
            // of the whole run.
            for (int function = 1; function <= FunctionCount(part); ++function) {
                for (const TraceKind kind : {TraceKind::TotalIonCurrent, TraceKind::BasePeak}) {
                    const PlainTrace a = ReadTrace(whole, function, kind);
                    const PlainTrace b = ReadTrace(part, function, kind);
                    if (b.times.size() < 3) {
                        continue;
                    }
                    fractions.Add(ComparePart(a.times, Peaks(a, params), b.times, Peaks(b, params),
                                              kMarginMinutes));
                }
            }
        }
    }
    Report("FRACTIONS files", fractions, options.verbose);
    total.Add(fractions);
    // Not verbose, because the differences gathered in the total were already listed under each
    // run and the fractions.
    Report("all", total, false);
}

}  // namespace

// Disagreeing peaks do not change the exit status: it is 0 once the comparison completes, and 2
// when an exception, including one for a bad option, ends it.
int main(int argc, char** argv) {
    try {
        Run(Parse(argc, argv));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "trelmo_peak_locality: error: %s\n", error.what());
        return 2;
    }
}
