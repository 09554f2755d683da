#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <vector>

#include "FoundPeak.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// A trace the search cannot take: arrays of different lengths, times that run backwards, values
// that are not finite.
class TraceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct PeakSearch {
    std::vector<FoundPeak> peaks;  // in retention order
    std::size_t candidates = 0;    // interior local maxima of the smoothed trace, before any test
};

// The peaks of one trace: smooth, estimate the noise, keep the apexes whose prominence reaches
// half of threshold.snr times the noise, bound them, draw the baselines, measure, and keep those
// whose height reaches both thresholds and whose width reaches peak.min_width; then the same again
// with the noise of the scans outside those peaks. The parameter block must already have passed
// CheckParameterBlock.
PeakSearch FindPeaks(std::span<const double> times, std::span<const double> intensities,
                     const IntegrationParams& params);

}  // namespace hostkit::trelmo
