#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ApexCandidates.h"

namespace hostkit::trelmo {

// Distances in scans from the apex to where the peak falls to half its height, each side on its
// own: they set how far the peak's bounds may reach.
struct HalfWidths {
    double left = 0.0;
    double right = 0.0;
};

// The first guess, before any baseline is known: where the smoothed trace falls by half the
// prominence (interpolated; a side ends at its base at the latest). A slope under the peak does
// not stretch it, as a level taken from the lower base would.
HalfWidths HalfProminenceWidths(std::span<const double> smoothed, const ApexCandidate& candidate);

struct KeptApex {
    ApexCandidate candidate;
    HalfWidths widths;
    double settle = 0.0;  // how close to its lowest point the trace counts as settled (below)
};

struct PeakSpan {
    std::size_t apex = 0;
    std::size_t start = 0;
    std::size_t end = 0;
};

// Start and end of each kept apex (in scan order). Each side searches from the apex towards the
// neighbouring kept apex or the trace end, but no farther than maxExtent half widths of that side.
// When the search reaches the neighbour, the bound is the valley, the lowest smoothed point
// between them, and the two peaks share it. Otherwise the bound is the first scan, walking out
// from the apex, where the smoothed trace has settled to within the apex's `settle` of the lowest
// point of the
// search: taking the lowest point itself would pick the deepest noise dip and pull the baseline
// under the true one. With a noise-free trace both rules give the lowest point.
std::vector<PeakSpan> BoundPeaks(std::span<const double> smoothed, std::span<const KeptApex> kept,
                                 double maxExtent);

}  // namespace hostkit::trelmo
