#include "PeakFinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ParameterSet.h"
#include "SyntheticTrace.h"

namespace hostkit::trelmo {
namespace {

using testing::ExpectedPeaks;
using testing::ModelPeak;
using testing::Sample;
using testing::SampledTrace;
using testing::TraceModel;

struct SyntheticCase {
    std::string name;
    TraceModel model;
    std::size_t expectedPeaks = 0;
    double heightTolerance = 0.02;  // relative
    double areaTolerance = 0.02;    // relative
    double topToleranceScans = 0.5;
    std::function<void(IntegrationParams&)> adjust = [](IntegrationParams&) {};
};

void PrintTo(const SyntheticCase& c, std::ostream* out) {
    *out << c.name;
}

TraceModel SixMinutes() {
    TraceModel model;
    model.scans = 600;
    model.interval = 0.01;
    return model;
}

TraceModel With(TraceModel model, std::vector<ModelPeak> peaks) {
    model.peaks = std::move(peaks);
    return model;
}

TraceModel OverlappingPair() {
    return With(SixMinutes(), {{2.0, 1000, 0.04, 0.04}, {2.12, 600, 0.04, 0.04}});
}

std::vector<SyntheticCase> Cases() {
    std::vector<SyntheticCase> cases;
    // Off the scan grid, so the parabola has to find the top between scans.
    cases.push_back({"IsolatedGaussian", With(SixMinutes(), {{3.0033, 1000, 0.05, 0.05}}), 1});
    {
        TraceModel noisy = With(SixMinutes(), {{2.5047, 1000, 0.05, 0.05}});
        noisy.baselineOffset = 100;
        noisy.noise = 5;
        cases.push_back({"IsolatedGaussianInNoise", noisy, 1});
    }
    {
        // Three sigmas apart, the valley at 80 % of the smaller height. The drop line stands at a
        // scan, up to half a scan from the model's valley: that moves up to 2 % of the smaller
        // area from one peak to the other.
        SyntheticCase pair{"OverlappingPair", OverlappingPair(), 2};
        pair.areaTolerance = 0.03;
        cases.push_back(pair);
    }
    {
        TraceModel sloping = With(SixMinutes(), {{3.0, 1000, 0.05, 0.05}});
        sloping.baselineOffset = 100;
        sloping.baselineSlope = 400;  // 2400 intensity across the trace, 20 per sigma
        cases.push_back({"GaussianOnSlopingBaseline", sloping, 1});
    }
    {
        // Its curvature jumps threefold at the top, which no smooth elution profile does: the
        // polynomial fitted over the top lands within two scans of it.
        SyntheticCase tailing{"TailingPeak", With(SixMinutes(), {{2.5, 800, 0.05, 0.15}}), 1};
        tailing.topToleranceScans = 2.0;
        cases.push_back(tailing);
    }
    {
        TraceModel noise = SixMinutes();
        noise.baselineOffset = 100;
        noise.noise = 5;
        noise.seed = 7;
        cases.push_back({"NoiseOnly", noise, 0});
    }
    cases.push_back({"FlatZero", SixMinutes(), 0});
    {
        TraceModel single = With(SixMinutes(), {{0.0, 1000, 0.05, 0.05}});
        single.scans = 1;
        cases.push_back({"OneScan", single, 0});
    }
    return cases;
}

class SyntheticTraces : public ::testing::TestWithParam<SyntheticCase> {};

TEST_P(SyntheticTraces, FindsTheModelsPeaks) {
    const SyntheticCase& c = GetParam();
    IntegrationParams params = DefaultParameters("test");
    c.adjust(params);
    const SampledTrace trace = Sample(c.model);

    const PeakSearch search = FindPeaks(trace.times, trace.intensities, params);

    ASSERT_EQ(search.peaks.size(), c.expectedPeaks);
    if (c.expectedPeaks == 0) {
        return;
    }
    const auto expected = ExpectedPeaks(c.model);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE("peak " + std::to_string(k + 1));
        const FoundPeak& found = search.peaks[k];
        EXPECT_NEAR(found.top, expected[k].top, c.topToleranceScans * c.model.interval);
        EXPECT_NEAR(found.height, expected[k].height, c.heightTolerance * expected[k].height);
        EXPECT_NEAR(found.area, expected[k].area, c.areaTolerance * expected[k].area);
        EXPECT_LE(found.startTime, found.halfHeightStart);
        EXPECT_LT(found.halfHeightStart, found.top);
        EXPECT_LT(found.top, found.halfHeightEnd);
        EXPECT_LE(found.halfHeightEnd, found.endTime);
    }
}

INSTANTIATE_TEST_SUITE_P(PeakFinder, SyntheticTraces, ::testing::ValuesIn(Cases()),
                         [](const auto& tested) { return tested.param.name; });

// The split itself: both peaks meet at the scan of the valley, and the shared baseline runs under
// the pair from the first start to the last end.
TEST(PeakFinder, OverlappingPeaksMeetAtTheValleyScan) {
    const TraceModel model = OverlappingPair();
    const SampledTrace trace = Sample(model);
    const auto expected = ExpectedPeaks(model);
    double valleyTime = expected[0].top;
    for (double t = expected[0].top; t < expected[1].top; t += 0.0001) {
        if (model.Signal(t) < model.Signal(valleyTime)) {
            valleyTime = t;
        }
    }

    const PeakSearch search = FindPeaks(trace.times, trace.intensities, DefaultParameters("test"));

    ASSERT_EQ(search.peaks.size(), 2U);
    const FoundPeak& first = search.peaks[0];
    const FoundPeak& second = search.peaks[1];
    EXPECT_EQ(first.end, second.start);
    EXPECT_NEAR(first.endTime, valleyTime, model.interval);
    EXPECT_TRUE(first.endsAtValley && second.startsAtValley);
    EXPECT_FALSE(first.startsAtValley || second.endsAtValley);
    EXPECT_TRUE(first.sharedBaseline && second.sharedBaseline);
    EXPECT_NEAR(first.baselineAtEnd, second.baselineAtStart, 1e-9);
    EXPECT_LT(first.baselineAtEnd, 0.05 * 600);  // under the valley, not up at it
}

// Split to the valley, each peak's baseline rises to the valley point, so both peaks lose what
// lies under it: lower than with the shared baseline, and never more. The tops are fitted above
// each baseline, so the steeper one moves them, by less than a scan.
TEST(PeakFinder, ValleySplitRaisesTheBaselinesToTheValley) {
    const SampledTrace trace = Sample(OverlappingPair());
    IntegrationParams params = DefaultParameters("test");
    const PeakSearch shared = FindPeaks(trace.times, trace.intensities, params);
    params.splitMethod = kTrelmoSplitValley;
    const PeakSearch valley = FindPeaks(trace.times, trace.intensities, params);

    ASSERT_EQ(shared.peaks.size(), 2U);
    ASSERT_EQ(valley.peaks.size(), 2U);
    const std::size_t valleyScan = valley.peaks[0].end;
    EXPECT_EQ(valleyScan, shared.peaks[0].end);
    EXPECT_EQ(valley.peaks[1].start, valleyScan);
    EXPECT_FALSE(valley.peaks[0].sharedBaseline);
    EXPECT_GT(valley.peaks[0].baselineAtEnd, 0.7 * 600);
    EXPECT_DOUBLE_EQ(valley.peaks[0].baselineAtEnd, valley.peaks[1].baselineAtStart);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_LT(valley.peaks[k].height, shared.peaks[k].height);
        EXPECT_LT(valley.peaks[k].area, shared.peaks[k].area);
        EXPECT_NEAR(valley.peaks[k].top, shared.peaks[k].top, 0.01);
    }
}

// A tailing peak keeps its tail: the trailing half width is about three times the leading one.
TEST(PeakFinder, TailingPeakEndsFartherFromTheTopThanItStarts) {
    const TraceModel model = With(SixMinutes(), {{2.5, 800, 0.05, 0.15}});
    const SampledTrace trace = Sample(model);

    const PeakSearch search = FindPeaks(trace.times, trace.intensities, DefaultParameters("test"));

    ASSERT_EQ(search.peaks.size(), 1U);
    const FoundPeak& peak = search.peaks[0];
    const double modelTop = model.peaks[0].center;
    const double ratio = (peak.halfHeightEnd - modelTop) / (modelTop - peak.halfHeightStart);
    EXPECT_NEAR(ratio, 3.0, 0.3);
    EXPECT_GT(peak.endTime - peak.top, 2.5 * (peak.top - peak.startTime));
}

struct BaselineCase {
    std::string name;
    TrelmoBaseline method;
    double expectedHeight;  // of the peak below, 1000 above a baseline of 100 + 400 per minute
};

void PrintTo(const BaselineCase& c, std::ostream* out) {
    *out << c.name;
}

class BaselineMethods : public ::testing::TestWithParam<BaselineCase> {};

TEST_P(BaselineMethods, DecideWhatTheHeightStandsOn) {
    TraceModel model = With(SixMinutes(), {{3.0, 1000, 0.05, 0.05}});
    model.baselineOffset = 100;
    model.baselineSlope = 400;
    IntegrationParams params = DefaultParameters("test");
    params.baselineMethod = GetParam().method;
    const SampledTrace trace = Sample(model);

    const PeakSearch search = FindPeaks(trace.times, trace.intensities, params);

    ASSERT_EQ(search.peaks.size(), 1U);
    const FoundPeak& peak = search.peaks[0];
    EXPECT_NEAR(peak.height, GetParam().expectedHeight, 0.01 * GetParam().expectedHeight);
    if (GetParam().method != kTrelmoBaselineLinear) {
        EXPECT_EQ(peak.baselineAtStart, peak.baselineAtEnd);
    }
}

// The bounds lie 3 half widths (3.5 sigmas, 0.18 min) either side of the top: a flat baseline at
// the lower, earlier end stands about 70 below the sloping one under the top.
INSTANTIATE_TEST_SUITE_P(
    PeakFinder, BaselineMethods,
    ::testing::Values(BaselineCase{"Linear", kTrelmoBaselineLinear, 1000},
                      BaselineCase{"FlatAtTheLowerEnd", kTrelmoBaselineFlatMin, 1070},
                      BaselineCase{"Zero", kTrelmoBaselineZero, 1000 + 100 + 400 * 3.0}),
    [](const auto& tested) { return tested.param.name; });

// Picking the lowest noise dip as a bound, or the highest noisy point as the top, shifts every
// peak the same way; averaged over many noisy copies such a bias stands out of the scatter.
TEST(PeakFinder, NoiseDoesNotBiasHeightOrArea) {
    TraceModel model = With(SixMinutes(), {{2.5047, 1000, 0.05, 0.05}});
    model.baselineOffset = 100;
    model.noise = 25;  // signal-to-noise 40
    const auto expected = ExpectedPeaks(model).front();
    double heightBias = 0.0;
    double areaBias = 0.0;
    constexpr int kCopies = 60;
    for (int copy = 0; copy < kCopies; ++copy) {
        model.seed = static_cast<std::uint32_t>(100 + copy);
        const SampledTrace trace = Sample(model);
        const PeakSearch search =
            FindPeaks(trace.times, trace.intensities, DefaultParameters("test"));
        ASSERT_EQ(search.peaks.size(), 1U) << "seed " << model.seed;
        heightBias += search.peaks[0].height / expected.height - 1.0;
        areaBias += search.peaks[0].area / expected.area - 1.0;
    }
    EXPECT_NEAR(heightBias / kCopies, 0.0, 0.01);
    EXPECT_NEAR(areaBias / kCopies, 0.0, 0.01);
}

struct ThresholdCase {
    std::string name;
    std::function<void(IntegrationParams&)> adjust;
    std::size_t expectedPeaks;
};

void PrintTo(const ThresholdCase& c, std::ostream* out) {
    *out << c.name;
}

class Thresholds : public ::testing::TestWithParam<ThresholdCase> {};

// A small and a large peak in noise of 5: the small one (height 40) passes only the lower tests.
TEST_P(Thresholds, DecideWhichPeaksCount) {
    TraceModel model = With(SixMinutes(), {{2.0, 40, 0.05, 0.05}, {4.0, 1000, 0.05, 0.05}});
    model.baselineOffset = 100;
    model.noise = 5;
    model.seed = 3;
    IntegrationParams params = DefaultParameters("test");
    GetParam().adjust(params);
    const SampledTrace trace = Sample(model);

    const PeakSearch search = FindPeaks(trace.times, trace.intensities, params);

    EXPECT_EQ(search.peaks.size(), GetParam().expectedPeaks);
    EXPECT_GT(search.candidates, search.peaks.size());
}

INSTANTIATE_TEST_SUITE_P(
    PeakFinder, Thresholds,
    ::testing::Values(
        ThresholdCase{"Defaults", [](IntegrationParams&) {}, 2},
        ThresholdCase{"SignalToNoiseAboveSmallPeak",
                      [](IntegrationParams& p) { p.signalToNoise = 12; }, 1},
        ThresholdCase{"HeightAboveSmallPeak", [](IntegrationParams& p) { p.minHeight = 100; }, 1},
        ThresholdCase{"WidthAboveBothPeaks", [](IntegrationParams& p) { p.minWidth = 40; }, 0},
        ThresholdCase{"NoiseFloorAboveSmallPeak", [](IntegrationParams& p) { p.noiseFloor = 20; },
                      1}),
    [](const auto& tested) { return tested.param.name; });

TEST(PeakFinder, RefusesTracesItCannotMeasure) {
    const IntegrationParams params = DefaultParameters("test");
    const std::vector<double> times{0.0, 0.01, 0.01};
    const std::vector<double> values{1.0, 2.0, 1.0};
    EXPECT_THROW(FindPeaks(times, values, params), TraceError);
    const std::vector<double> shorter{1.0, 2.0};
    EXPECT_THROW(FindPeaks(std::vector<double>{0.0, 0.01, 0.02}, shorter, params), TraceError);
    EXPECT_THROW(FindPeaks(std::vector<double>{0.0, 0.01, 0.02},
                           std::vector<double>{1.0, std::nan(""), 1.0}, params),
                 TraceError);
}

}  // namespace
}  // namespace hostkit::trelmo
