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

// One line per span. An outer bound's anchor is the mean raw intensity over the span's anchor
// scans either side of it, so a single noisy scan does not tilt the baseline; at a valley shared
// with a neighbour it is the smoothed intensity there. With the shared split, peaks that meet at
// valleys get one line from the first start to the last end of their run; otherwise each peak's
// line runs between its own bounds. A valley where the trace runs straight is the background
// (level or on a ramp), and a shared line ends there.
//
// No line passes above the smoothed trace between its ends by more than twice the noise there:
// where one would, the farthest such point becomes a bound, and the line is drawn again. Before
// the first apex under the line it is the first peak's new start, after the last apex the last
// one's new end (the peak drops to it); between two apexes the peaks are split there, each side
// under a line of its own. A line only spans peaks whose valleys stay above it, and a bound
// that landed on a neighbour's front comes back to the valley before it. A shared line that stays
// under the trace is still split where a valley comes down to it (within two noise deviations
// and 2 % of the smaller neighbour's height): that is background, and a line across it would
// tie each side to the other's far end. Spans change in place.
std::vector<BaselineLine> DrawBaselines(const BaselineTrace& trace, std::vector<PeakSpan>& spans,
                                        TrelmoSplit split, TrelmoBaseline method);

}  // namespace hostkit::trelmo
