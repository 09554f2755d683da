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

void ExpectSamePeak(const FoundPeak& kept, const FoundPeak& measured) {
    EXPECT_EQ(kept.apex, measured.apex);
    EXPECT_EQ(kept.start, measured.start);
    EXPECT_EQ(kept.end, measured.end);
    EXPECT_EQ(kept.startTime, measured.startTime);
    EXPECT_EQ(kept.endTime, measured.endTime);
    EXPECT_EQ(kept.top, measured.top);
    EXPECT_EQ(kept.apexIntensity, measured.apexIntensity);
    EXPECT_EQ(kept.height, measured.height);
    EXPECT_EQ(kept.area, measured.area);
    EXPECT_EQ(kept.halfHeightStart, measured.halfHeightStart);
    EXPECT_EQ(kept.halfHeightEnd, measured.halfHeightEnd);
    EXPECT_EQ(kept.leadingHalfWidthScans, measured.leadingHalfWidthScans);
    EXPECT_EQ(kept.trailingHalfWidthScans, measured.trailingHalfWidthScans);
    EXPECT_EQ(kept.noise, measured.noise);
    EXPECT_EQ(kept.prominence, measured.prominence);
    EXPECT_EQ(kept.baselineAtApex, measured.baselineAtApex);
    EXPECT_EQ(kept.baselineAtStart, measured.baselineAtStart);
    EXPECT_EQ(kept.baselineAtEnd, measured.baselineAtEnd);
    EXPECT_EQ(kept.noHalfHeightStart, measured.noHalfHeightStart);
    EXPECT_EQ(kept.noHalfHeightEnd, measured.noHalfHeightEnd);
    EXPECT_EQ(kept.startsAtValley, measured.startsAtValley);
    EXPECT_EQ(kept.endsAtValley, measured.endsAtValley);
    EXPECT_EQ(kept.sharedBaseline, measured.sharedBaseline);
}

// A measurement asked for again gives back every value of the peak as measuring gives it, each
// one its own: a sloping shared baseline makes the three baseline values differ, and a span cut
// short of the half-height crossing on one side only makes the two flags differ.
TEST(MeasurementCache, GivesBackEveryValueAsMeasured) {
    const OnePeakTrace tailing(600, 50.0, {2.5, 800, 0.05, 0.15});
    const TraceView trace = tailing.View();
    const BaselineLine sloping{trace.times[235],
                               48.0,
                               trace.times[400],
                               53.0,
                               5.0 / (trace.times[400] - trace.times[235]),
                               true};
    struct Case {
        PeakSpan span;
        double noise;
    };
    const Case cases[] = {{{250, 235, 400, 3, 9, 12}, 1e-3},
                          {{250, 235, 400, 3, 9, 12}, 1e3},
                          {{250, 200, 262, 2, 2, 4}, 1.0}};
    MeasurementCache cache(trace);
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2) {
            cache.StopKeeping();  // what was kept still stands, and the rest is measured
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "pass " << pass << ", span to " << c.span.end << ", noise " << c.noise);
            const FoundPeak measured = MeasurePeak(trace, c.span, sloping, c.noise).peak;
            ExpectSamePeak(cache.Measure(c.span, sloping, c.noise), measured);
        }
    }
    const FoundPeak cut = MeasurePeak(trace, cases[2].span, sloping, 1.0).peak;
    EXPECT_NE(cut.noHalfHeightStart, cut.noHalfHeightEnd) << "the fixture cuts neither side";
    EXPECT_NE(cut.baselineAtStart, cut.baselineAtEnd);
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
