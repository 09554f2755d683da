#include <gtest/gtest.h>

#include <vector>

#include "PeakMeasures.h"

namespace hostkit::trelmo {
namespace {

// Five scans at uneven times (minutes), so that each trapezoid has a width of its own and the
// last one, from 4 to 5 min, is as wide as the first.
const std::vector<double> kTimes = {0, 1, 2, 4, 5};
const std::vector<double> kRaw = {1, 3, 5, 3, 2};

struct AreaCase {
    const char* name;
    std::size_t start;
    std::size_t end;
    BaselineLine baseline;
    double area;  // intensity x seconds, summed by hand
};

// Trapezoids of the raw trace above the line, start to end, in intensity x minutes: flat at 1,
// 1 + 3 + 6 + 1.5; under a line rising 0.2 a minute from 0, 1.9 + 3.7 + 6.8 + 1.6, or of scans
// 1 to 3 alone 3.7 + 6.8. Times 60 for seconds.
const AreaCase kAreaCases[] = {
    {"flat baseline, every scan", 0, 4, {0, 1, 5, 1, 0, false}, 11.5 * 60},
    {"sloping baseline, every scan", 0, 4, {0, 0, 5, 1, 0.2, false}, 14.0 * 60},
    {"sloping baseline, inner scans", 1, 3, {0, 0, 5, 1, 0.2, false}, 10.5 * 60},
};

TEST(PeakArea, SumsEveryTrapezoidFromStartToEnd) {
    const TraceView trace{kTimes, kRaw, kRaw};
    for (const AreaCase& c : kAreaCases) {
        PeakSpan span;
        span.start = c.start;
        span.end = c.end;
        span.apex = 2;
        EXPECT_NEAR(PeakArea(trace, span, c.baseline), c.area, 1e-9) << c.name;
    }
}

}  // namespace
}  // namespace hostkit::trelmo
