#include "MeasurementCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "SyntheticTrace.h"
#include "TraceSmoothing.h"

namespace hostkit::trelmo {
namespace {

using testing::ModelPeak;
using testing::Sample;
using testing::SampledTrace;
using testing::TraceModel;

// One peak on a flat baseline, scans 0.01 min apart, smoothed as the search smooths it.
struct OnePeakTrace {
    SampledTrace sampled;
    std::vector<double> smoothed;

    OnePeakTrace(std::size_t scans, double baseline, const ModelPeak& peak) {
        TraceModel model;
        model.scans = scans;
        model.interval = 0.01;
        model.baselineOffset = baseline;
        model.peaks = {peak};
        sampled = Sample(model);
        smoothed = SmoothTrace(sampled.intensities, kTrelmoSmoothSavitzkyGolay, 5);
    }

    [[nodiscard]] TraceView View() const { return {sampled.times, sampled.intensities, smoothed}; }
    [[nodiscard]] BaselineLine Level(std::size_t from, std::size_t to, double value) const {
        return {sampled.times[from], value, sampled.times[to], value, 0.0, false};
    }
};

// A tailing top: with little noise the cubic's gain stands out and moves the top, with much noise
// the parabola stands. A measurement kept from one noise must not stand for the other.
TEST(MeasurementCache, MeasuresAgainWhereTheNoiseChoosesTheOtherFit) {
    const OnePeakTrace tailing(600, 0.0, {2.5, 800, 0.05, 0.15});
    const TraceView trace = tailing.View();
    const PeakSpan span{250, 200, 400, 3, 9, 12};
    const BaselineLine baseline = tailing.Level(200, 400, 0.0);
    constexpr double kQuiet = 1e-3;
    constexpr double kLoud = 1e3;
    const FoundPeak quiet = MeasurePeak(trace, span, baseline, kQuiet).peak;
    const FoundPeak loud = MeasurePeak(trace, span, baseline, kLoud).peak;
    ASSERT_NE(quiet.top, loud.top) << "the two noises choose the same fit";

    MeasurementCache cache(trace);
    for (const double noise : {kQuiet, kLoud, kLoud, kQuiet}) {
        SCOPED_TRACE(noise);
        const FoundPeak& direct = noise == kQuiet ? quiet : loud;
        const FoundPeak cached = cache.Measure(span, baseline, noise);
        EXPECT_EQ(cached.top, direct.top);
        EXPECT_EQ(cached.apexIntensity, direct.apexIntensity);
        EXPECT_EQ(cached.height, direct.height);
        EXPECT_EQ(cached.halfHeightStart, direct.halfHeightStart);
        EXPECT_EQ(cached.halfHeightEnd, direct.halfHeightEnd);
        EXPECT_EQ(cached.noise, noise);
    }
}

// Another baseline under the same span is another measurement.
TEST(MeasurementCache, KeepsMeasurementsOfOtherBaselinesApart) {
    const OnePeakTrace gaussian(300, 100.0, {1.5, 1000, 0.05, 0.05});
    const TraceView trace = gaussian.View();
    const PeakSpan span{150, 100, 200, 3, 3, 5};
    const BaselineLine zero = gaussian.Level(100, 200, 0.0);
    const BaselineLine raised = gaussian.Level(100, 200, 100.0);

    MeasurementCache cache(trace);
    const FoundPeak onZero = cache.Measure(span, zero, 1.0);
    const FoundPeak onRaised = cache.Measure(span, raised, 1.0);
    EXPECT_EQ(onZero.height, MeasurePeak(trace, span, zero, 1.0).peak.height);
    EXPECT_EQ(onRaised.height, MeasurePeak(trace, span, raised, 1.0).peak.height);
    EXPECT_NE(onZero.height, onRaised.height);
}

}  // namespace
}  // namespace hostkit::trelmo
