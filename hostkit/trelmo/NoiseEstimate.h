#pragma once

#include <span>
#include <vector>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The noise (standard deviation of one scan's intensity) around each scan, from the differences of
// neighbouring raw intensities: for white noise of deviation s they scatter with s * sqrt(2), while
// a smooth peak or a straight baseline shifts them only a little or all alike. The median absolute
// deviation of the differences hardly sees peaks at all; the standard deviation does.
//
// A block of more than 8192 scans is estimated from an even sample of 8192 of its differences.
// window 0 estimates one value for the whole trace; otherwise consecutive blocks of `window` scans
// each get their own (a last block shorter than half a window joins the one before it).
std::vector<double> EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                                  int window);

}  // namespace hostkit::trelmo
