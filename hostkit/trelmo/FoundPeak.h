#pragma once

#include <cstddef>

namespace hostkit::trelmo {

// A peak as the search measured it. Indexes are 0-based positions in the trace; times in
// minutes; intensities as in the trace; the area in intensity x seconds.
struct FoundPeak {
    std::size_t apex = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    double startTime = 0.0;
    double endTime = 0.0;
    double top = 0.0;
    double apexIntensity = 0.0;
    double height = 0.0;
    double area = 0.0;
    double halfHeightStart = 0.0;  // times where the peak crosses half its height
    double halfHeightEnd = 0.0;
    double leadingHalfWidthScans = 0.0;  // apex scan to those crossings, in (fractional) scans
    double trailingHalfWidthScans = 0.0;
    double noise = 0.0;
    double prominence = 0.0;
    double rawWidthScans = 0.0;  // width at half height of the raw trace, in (fractional) scans
    double baselineAtApex = 0.0;
    double baselineAtStart = 0.0;
    double baselineAtEnd = 0.0;
    bool noHalfHeightStart = false;  // the crossing fell outside the bounds; the bound stands in
    bool noHalfHeightEnd = false;
    bool startsAtValley = false;
    bool endsAtValley = false;
    bool sharedBaseline = false;
};

}  // namespace hostkit::trelmo
