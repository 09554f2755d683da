#include "PeakBaseline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace hostkit::trelmo {
namespace {

constexpr double kNoise = 1.0;

// A noise-free trace of whole-minute scans, taken as its own smoothing: the baseline's checks
// compare the line with it.
struct LineCase {
    std::string name;
    std::vector<double> trace;
    std::vector<PeakSpan> spans;      // apex, start, end; anchors 1 scan
    std::vector<std::size_t> starts;  // the bounds expected after drawing
    std::vector<std::size_t> ends;
    std::vector<bool> shared;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

PeakSpan Span(std::size_t apex, std::size_t start, std::size_t end) {
    return {apex, start, end, 1, 1, 1, start, end};
}

std::vector<LineCase> LineCases() {
    return {
        // Two peaks on a flat background meet at a valley above it: one line under both.
        {"PairOnFlatBackground",
         {0, 0, 10, 40, 10, 5, 30, 10, 0, 0},
         {Span(3, 1, 5), Span(6, 5, 8)},
         {1, 5},
         {5, 8},
         {true, true}},
        // The background steps down between them: a line from the high start to the low end
        // would pass above the valley, so the chain splits there.
        {"StepDownBetweenPeaks",
         {50, 50, 60, 90, 60, 2, 30, 10, 2, 2},
         {Span(3, 1, 6), Span(6, 6, 8)},
         {1, 5},
         {5, 8},
         {false, false}},
        // The end was placed on a neighbour's front: the line from there would pass above the
        // dip before it, farthest at its last scan, so the peak drops to that.
        {"EndOnNeighboursFront",
         {0, 0, 20, 60, 20, 0, 0, 30, 60, 80},
         {Span(3, 1, 8)},
         {1},
         {6},
         {false}},
        // Of three peaks under one line, the last two meet at a valley that comes down to the
        // background: the line ends there and the last peak gets one of its own, so that the
        // first two do not depend on where the last one ends.
        {"ValleyDownToTheLine",
         {0, 0, 0, 20, 60, 30, 50, 10, 0.5, 10, 40, 10, 0, 0, 0},
         {Span(4, 1, 5), Span(6, 5, 8), Span(10, 8, 13)},
         {1, 5, 8},
         {5, 8, 13},
         {true, true, false}},
        // The valley stands 1.5 above the line, less than two noise deviations but more than
        // 2 % of the smaller peak's height: the tails of two tall peaks overlap there, and the
        // line stays under both.
        {"TailsOverlapAboveTheLine",
         {0, 0, 0, 20, 90, 20, 1.5, 20, 60, 20, 0, 0, 0},
         {Span(4, 1, 6), Span(8, 6, 11)},
         {1, 6},
         {6, 11},
         {true, true}},
        // A single peak whose line stays under the trace keeps its bounds.
        {"LineUnderTheTrace",
         {5, 5, 20, 60, 20, 6, 6, 6, 6, 6},
         {Span(3, 1, 6)},
         {1},
         {6},
         {false}},
    };
}

class BaselineDrawing : public ::testing::TestWithParam<LineCase> {};

// No line passes above the trace by more than twice the noise between its ends, and the bounds
// move only where one would.
TEST_P(BaselineDrawing, KeepsEveryLineUnderTheTrace) {
    const LineCase& c = GetParam();
    std::vector<double> times(c.trace.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        times[i] = static_cast<double>(i);
    }
    const NoiseProfile noise(c.trace.size(), c.trace.size(), {kNoise});
    std::vector<PeakSpan> spans = c.spans;
    const std::vector<BaselineLine> lines = DrawBaselines(
        {times, c.trace, c.trace, noise}, spans, kTrelmoSplitShared, kTrelmoBaselineLinear);

    ASSERT_EQ(lines.size(), spans.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
        EXPECT_EQ(spans[k].start, c.starts[k]) << "peak " << k;
        EXPECT_EQ(spans[k].end, c.ends[k]) << "peak " << k;
        EXPECT_EQ(lines[k].shared, c.shared[k]) << "peak " << k;
        for (std::size_t i = spans[k].start; i <= spans[k].end; ++i) {
            EXPECT_LE(lines[k].At(times[i]), c.trace[i] + 2.0 * kNoise)
                << "peak " << k << ", scan " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PeakBaseline, BaselineDrawing, ::testing::ValuesIn(LineCases()),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace hostkit::trelmo
