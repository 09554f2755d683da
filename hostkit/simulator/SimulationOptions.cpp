/*
 * Derives the LC run's settings from the options and checks options before a simulation uses them.
 * Checks run in order and the first failure throws, so one message is reported at a time.
 */
#include "SimulationOptions.h"

#include <stdexcept>
#include <string>

#include "NumberText.h"

namespace hostkit::simulator {

namespace {

void Require(bool condition, const char* message) {
    if (!condition) {
        throw std::invalid_argument(message);
    }
}

}  // namespace

LcRunSettings SimulationOptions::RunSettings() const {
    // The dense choice picks the whole base, so spacing must be set after it or it would be
    // overwritten.
    LcRunSettings settings = denseRun ? DenseLcRunSettings() : LcRunSettings{};
    settings.unevenSpacing = unevenScans;
    return settings;
}

void ValidateOptions(const SimulationOptions& options) {
    Require(!options.output.empty(), "--output is required");
    Require(options.functions >= 1 && options.functions <= 64, "--functions must be 1..64");
    Require(options.scansPerFunction >= 1, "--scans must be at least 1");
    Require(options.pointsPerScan >= 1, "--points must be at least 1");
    Require(options.mzLow > 0 && options.mzLow < options.mzHigh, "--mz-range needs 0 < LOW < HIGH");
    Require(options.rtStartMinutes >= 0, "--rt-range must start at 0 or later");
    // A single spectrum spans no time, so only then may start and end be equal.
    Require(options.rtEndMinutes > options.rtStartMinutes ||
                (options.SpectrumCount() == 1 && options.rtEndMinutes == options.rtStartMinutes),
            "--rt-range needs START < END");
    Require(options.noiseLevel >= 0, "--noise must be >= 0");
    Require(options.analogPoints >= 2, "--analog-points must be at least 2");
    // One point carries the mass trace, and the rest of the TIC needs at least one other.
    Require(!options.lcRun ||
                (options.functions == 1 && options.peaks.empty() && options.pointsPerScan >= 2 &&
                 options.mzLow <= kLcRunMassMz && options.mzHigh >= kLcRunMassMz),
            "--lc-run needs one function, no --peak, at least 2 points and m/z 44 in --mz-range");
    Require(!options.denseRun || options.lcRun, "--dense needs --lc-run");
    for (const ChromatographicPeak& peak : options.peaks) {
        // Both ends are allowed: a peak at exactly mzLow passes. The text is built only on
        // failure.
        if (peak.mz < options.mzLow || peak.mz > options.mzHigh) {
            std::string message = "peak at m/z ";
            AppendNumber(message, peak.mz);
            throw std::invalid_argument(message + " lies outside --mz-range");
        }
    }
}

}  // namespace hostkit::simulator
