#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "ApexCandidates.h"
#include "NoiseEstimate.h"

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

// Where a peak's own reach ends either side (PeakSpan::ownStart, ownEnd), and the half widths it
// was found for: with the same noise, the same widths give the same ends.
struct OwnBounds {
    HalfWidths widths;
    std::size_t start = 0;
    std::size_t end = 0;
    bool known = false;
};

// Where a peak meets the next one (at a valley, or nowhere), and the half widths of both it was
// found for: with the same noise, the same neighbour and widths give the same answer.
struct MeetingNext {
    std::size_t nextApex = 0;
    HalfWidths widths;
    HalfWidths nextWidths;
    std::size_t valley = 0;
    bool known = false;
};

struct KeptApex {
    ApexCandidate candidate;
    HalfWidths widths;
    // Taken from a measurement, once: retaken every round, a bound can swing between two scans,
    // and the number of rounds depends on drops anywhere in the trace.
    bool measuredWidths = false;
    // Found by the last BoundPeaks; most peaks keep their widths and their neighbours from one
    // round to the next.
    OwnBounds own{};
    MeetingNext meeting{};
};

struct PeakSpan {
    std::size_t apex = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    // Scans either side of a bound over which the raw trace is averaged for the baseline's level
    // there: a single scan would tilt the baseline by its noise.
    std::size_t startAnchor = 0;
    std::size_t endAnchor = 0;
    // Scans either side of the top that the fit of the top takes in: about 0.35 of the width at
    // half height, where a Gaussian has fallen to 70 % and a polynomial still follows it; at
    // least one, and so three points on a peak only a few scans wide.
    std::size_t topScans = 1;
    // Where the peak's own reach ends, were it not to meet a neighbour: how far it may go once
    // a valley it shares is found to be no overlap.
    std::size_t ownStart = 0;
    std::size_t ownEnd = 0;
};

// How far a side of a peak reaches, in half widths at half height of that side: a Gaussian side
// has fallen to 0.02 % of its area 3 half widths out, while an exponential tail keeps far more
// (0.4 % at 4 half widths with tau 1.3 sigma, where the trailing half width is only 1.22 times
// the leading one). The tail's reach grows with that ratio; never beyond `maxExtent`.
double ReachInHalfWidths(double sideHalfWidth, double otherHalfWidth, double maxExtent);

// Start and end of each kept apex (in scan order). A side reaches as far as the peak's shape says
// its signal lasts. Neighbours whose reaches overlap meet at the valley (lowest smoothed point)
// between them, unless the trace turns on the way to it or lies at its level for longer than a
// side's reach: that is background between them. Elsewhere the bound is where the reach ends, or
// where the trace turns before it (rises 4 noise deviations and 15 % of the prominence above its
// lowest since the apex: a neighbour's front, a bump, a rising background), at that lowest point.
// Each apex's own ends and its meeting with the next are kept in it, and taken from there again
// while the widths (and the neighbour) stay: `kept` must come with the same trace and noise every
// time.
std::vector<PeakSpan> BoundPeaks(std::span<const double> smoothed, const NoiseProfile& noise,
                                 std::span<KeptApex> kept, double maxExtent);

}  // namespace hostkit::trelmo
