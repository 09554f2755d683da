/*
 * Checks SmoothTrace in two ways: parameterised cases feed it shapes the chosen filter must return
 * unchanged, and two single tests pin exact moving-average values around a spike and at the
 * trace's ends. Made samples a formula at scan numbers 0, 1, 2 and so on to build the smooth
 * shapes. The tests share no state.
 */
#include "TraceSmoothing.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace hostkit::trelmo {
namespace {

std::vector<double> Made(std::size_t count, const std::function<double(double)>& f) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = f(static_cast<double>(i));
    }
    return values;
}

struct KeptShapeCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    TrelmoSmoothing method;
    int width;
    std::vector<double> trace;
};

void PrintTo(const KeptShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class SmoothingKeeps : public ::testing::TestWithParam<KeptShapeCase> {};

// Each filter leaves unchanged what it fits exactly, up to the ends where the window shrinks.
TEST_P(SmoothingKeeps, ShapesItFitsExactly) {
    const auto& c = GetParam();
    const auto smoothed = SmoothTrace(c.trace, c.method, c.width);
    // Stops on a length mismatch, since the loop indexes both vectors by the input's length.
    ASSERT_EQ(smoothed.size(), c.trace.size());
    for (std::size_t i = 0; i < c.trace.size(); ++i) {
        EXPECT_NEAR(smoothed[i], c.trace[i], 1e-9) << "at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, SmoothingKeeps,
    ::testing::Values(
        KeptShapeCase{"MovingAverageKeepsAStraightLine", kTrelmoSmoothMovingAverage, 7,
                      Made(30, [](double x) { return 3 * x - 4; })},
        KeptShapeCase{"SavitzkyGolayKeepsAParabola", kTrelmoSmoothSavitzkyGolay, 9,
                      Made(30, [](double x) { return -0.5 * x * x + 7 * x + 2; })},
        KeptShapeCase{"SavitzkyGolayKeepsACubic", kTrelmoSmoothSavitzkyGolay, 5,
                      Made(30, [](double x) { return 0.01 * x * x * x - x; })},
        KeptShapeCase{"NoneKeepsEverything", kTrelmoSmoothNone, 9, {1, 9, 2, 8, 3}},
        KeptShapeCase{"WidthOneKeepsEverything", kTrelmoSmoothMovingAverage, 1, {1, 9, 2, 8, 3}}),
    [](const auto& tested) { return tested.param.name; });

TEST(TraceSmoothing, MovingAverageSpreadsASpikeAndKeepsItsArea) {
    std::vector<double> spike(21, 0.0);
    spike[10] = 70.0;
    // Width 7 reaches 3 scans either side, so scans 7 to 13 each get 70 / 7 = 10 and scan 6 gets
    // nothing.
    const auto smoothed = SmoothTrace(spike, kTrelmoSmoothMovingAverage, 7);
    EXPECT_DOUBLE_EQ(std::accumulate(smoothed.begin(), smoothed.end(), 0.0), 70.0);
    EXPECT_DOUBLE_EQ(smoothed[7], 10.0);
    EXPECT_DOUBLE_EQ(smoothed[13], 10.0);
    EXPECT_DOUBLE_EQ(smoothed[6], 0.0);
}

TEST(TraceSmoothing, WindowShrinksAtTheEnds) {
    const std::vector<double> trace{10, 0, 0, 0, 0, 0, 4};
    // The window shrinks on both sides at once: scan 1 averages scans 0 to 2, (10 + 0 + 0) / 3,
    // where cutting only the left side would give 10 / 4. The end scans stand alone.
    const auto smoothed = SmoothTrace(trace, kTrelmoSmoothMovingAverage, 5);
    EXPECT_DOUBLE_EQ(smoothed.front(), 10.0);
    EXPECT_DOUBLE_EQ(smoothed[1], 10.0 / 3.0);
    EXPECT_DOUBLE_EQ(smoothed.back(), 4.0);
}

}  // namespace
}  // namespace hostkit::trelmo
