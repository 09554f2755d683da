#pragma once

#include <span>
#include <vector>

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

// One line per span. An outer bound's anchor is the mean raw intensity over the span's anchor
// scans either side of it, so a single noisy scan does not tilt the baseline; at a valley shared
// with a neighbour it is the smoothed intensity there. With the shared split, peaks that meet at
// valleys get one line from the first start to the last end of their run; otherwise each peak's
// line runs between its own bounds.
std::vector<BaselineLine> DrawBaselines(std::span<const double> times, std::span<const double> raw,
                                        std::span<const double> smoothed,
                                        std::span<const PeakSpan> spans, TrelmoSplit split,
                                        TrelmoBaseline method);

}  // namespace hostkit::trelmo
