#pragma once

#include <span>
#include <vector>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The trace smoothed over `width` scans (odd) by the method. Near the ends the window shrinks to
// the widest symmetric one that fits, so the first and last scan keep their values and a peak near
// an end is not pulled towards it. Moving averages keep the area; the quadratic Savitzky-Golay
// filter keeps heights and positions of peaks that span several windows, and its values are held
// within the range of the raw points under the window, so it cannot ring below a quiet baseline.
std::vector<double> SmoothTrace(std::span<const double> intensities, TrelmoSmoothing method,
                                int width);
// The same into `smoothed`, as long as the trace.
void SmoothTraceInto(std::span<const double> intensities, TrelmoSmoothing method, int width,
                     std::span<double> smoothed);

// Quadratic (and cubic) least-squares weights of a centred window of 2m + 1 points, m >= 1.
std::vector<double> SavitzkyGolayWeights(std::size_t m);

}  // namespace hostkit::trelmo
