#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace hostkit::trelmo {

// A local maximum of the smoothed trace with its prominence: how far it rises above the higher of
// its two bases, a base being the lowest point between the apex and the nearest strictly higher
// point on that side (or the trace's end). Noise wiggles on a peak's flank have small prominences
// however high they sit; a peak on a slope keeps its own.
struct ApexCandidate {
    std::size_t apex = 0;
    std::size_t leftBase = 0;
    std::size_t rightBase = 0;
    double prominence = 0.0;
};

// Every interior local maximum, in scan order. A flat top counts once, at its middle scan; a
// maximum at either end of the trace is a cut-off peak and is not a candidate. Linear in the
// number of scans.
std::vector<ApexCandidate> FindApexCandidates(std::span<const double> smoothed);

}  // namespace hostkit::trelmo
