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
// The widest filter a parameter set may ask for.
inline constexpr int kMostSmoothingWidth = 101;

std::vector<double> SmoothTrace(std::span<const double> intensities, TrelmoSmoothing method,
                                int width);

// How much of white noise's standard deviation the smoothing leaves in the interior of a trace:
// the root of the summed squared weights.
double SmoothingNoiseGain(TrelmoSmoothing method, int width);

}  // namespace hostkit::trelmo
