#pragma once

#include <cstddef>
#include <functional>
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

// Every interior local maximum of the trace, however small; a flat top counts once.
std::size_t CountLocalMaxima(std::span<const double> y);

// The interior local maxima whose prominence may reach `leastRise`, in scan order, each with its
// exact prominence and bases: all of those that do reach it, and some that do not. A flat top
// counts once, at its middle scan; a maximum at either end of the trace is a cut-off peak and is
// never a candidate. With leastRise 0 every interior local maximum is a candidate.
//
// Linear in the number of scans: one pass keeps only the swings of at least leastRise (a maximum
// whose prominence reaches leastRise falls by that much on both sides before anything higher, so
// it is one of them, and so are the bases and higher points that decide its prominence); the exact
// prominences then come from stack passes over those few turning points.
std::vector<ApexCandidate> FindApexCandidates(std::span<const double> smoothed, double leastRise);

// The same, only those `keep` holds true of: on a busy trace most are dropped as they are found.
std::vector<ApexCandidate> FindApexCandidates(
    std::span<const double> smoothed, double leastRise,
    const std::function<bool(const ApexCandidate&)>& keep);

}  // namespace hostkit::trelmo
