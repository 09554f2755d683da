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

struct KeptApex {
    ApexCandidate candidate;
    HalfWidths widths;
    // Whether the widths were taken from a measurement. They are taken once: widths taken again
    // from every round's baseline can swing between two bounds, and how many rounds a trace
    // needs depends on drops anywhere in it.
    bool measuredWidths = false;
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

// Start and end of each kept apex (in scan order). A side reaches from the apex as far as its
// shape says the peak's signal lasts; where the reaches of neighbouring apexes overlap and the
// trace falls from both apexes all the way to the valley between them (the lowest smoothed
// point), not turning up on the way nor lying at the valley's level for longer than a side's
// reach (a stretch of background), the two peaks meet there and share it. Elsewhere the bound is
// where the reach ends, unless the trace turns before it, rising 4 noise deviations and 15 % of the
// apex's prominence above its lowest point since the apex (a neighbour's front, a bump too small to
// be a peak, a background that rises): then the bound is that lowest point, where the peak meets
// its local baseline. Downhill, on a sloping baseline, the trace never turns, and the reach
// decides.
std::vector<PeakSpan> BoundPeaks(std::span<const double> smoothed, const NoiseProfile& noise,
                                 std::span<const KeptApex> kept, double maxExtent);

}  // namespace hostkit::trelmo
