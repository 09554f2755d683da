#pragma once

#include <span>

#include "FoundPeak.h"
#include "PeakBaseline.h"
#include "PeakBounds.h"

namespace hostkit::trelmo {

// The trace a search works on: times in minutes, the raw intensities and their smoothed copy, how
// many scans either side of a smoothed apex the highest raw point may lie (the smoothing's half
// width: smoothing moves a skewed top by less than that), and whether the smoothing keeps peak
// heights (the Savitzky-Golay filter does, a moving average flattens tops).
struct TraceView {
    std::span<const double> times;
    std::span<const double> raw;
    std::span<const double> smoothed;
    std::size_t apexReach = 0;
    bool heightsFromSmoothed = false;
};

// Top, height, half-height crossings and area of one bounded peak over its baseline. The top is
// the vertex of the parabola through the highest raw point near the smoothed apex and its two
// neighbours (kept between those neighbours' times): smoothing would shift a skewed top. The apex
// intensity is that vertex's value, or, where the smoothing keeps heights, the vertex value of the
// same parabola through the smoothed trace, which noise does not lift. The area is the trapezoid
// sum of raw intensity minus baseline from start to end, in intensity x seconds. The half-height
// crossings are interpolated on the smoothed trace minus the baseline, where noise cannot cut them
// short.
FoundPeak MeasurePeak(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline);

}  // namespace hostkit::trelmo
