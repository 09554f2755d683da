#pragma once

#include <span>
#include <vector>

#include "NoiseEstimate.h"
#include "PeakBounds.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The baseline under a peak: a straight line through two anchor points (time in minutes,
// intensity); a flat or zero baseline is a line with equal ends.
struct BaselineLine {
    double startTime = 0.0;
    double startValue = 0.0;
    double endTime = 0.0;
    double endValue = 0.0;
    double slope = 0.0;   // intensity per minute
    bool shared = false;  // drawn under a whole cluster of peaks that meet at valleys

    [[nodiscard]] double At(double time) const { return startValue + slope * (time - startTime); }
};

// What a baseline is drawn from and checked against.
struct BaselineTrace {
    std::span<const double> times;
    std::span<const double> raw;
    std::span<const double> smoothed;
    const NoiseProfile& noise;
};

// One line per span, anchored at an outer bound on the mean raw intensity over its anchor scans
// (one noisy scan does not tilt it), at a valley on the smoothed trace. With the shared split,
// peaks that meet at valleys share one line, which ends where the trace runs straight (background)
// or a valley comes down to it (within 2 noise deviations and 2 % of the smaller neighbour's
// height: a line across would tie each side to the other's far end).
//
// No line passes above the smoothed trace by more than twice the noise: where one would, the
// farthest point becomes a bound and the line is drawn again: the first peak's start before the
// first apex, the last one's end after the last, a split between two. Spans change in place.
std::vector<BaselineLine> DrawBaselines(const BaselineTrace& trace, std::vector<PeakSpan>& spans,
                                        TrelmoSplit split, TrelmoBaseline method);

}  // namespace hostkit::trelmo
