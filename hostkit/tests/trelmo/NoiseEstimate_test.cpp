#include "NoiseEstimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "SyntheticTrace.h"

namespace hostkit::trelmo {
namespace {

using testing::Sample;
using testing::TraceModel;

TraceModel NoiseOf(double deviation, std::uint32_t seed) {
    TraceModel model;
    model.scans = 4000;
    model.baselineOffset = 50;
    model.noise = deviation;
    model.seed = seed;
    return model;
}

TEST(NoiseEstimate, BothMethodsRecoverTheDeviationOfWhiteNoise) {
    const auto trace = Sample(NoiseOf(3.0, 11));
    for (auto method : {kTrelmoNoiseMadOfDifferences, kTrelmoNoiseStdDevOfDifferences}) {
        const auto noise = EstimateNoise(trace.intensities, method, 0);
        EXPECT_NEAR(noise[0], 3.0, 0.15) << "method " << method;
        // With window 0 one estimate serves the whole trace, so its two ends must be exactly
        // equal.
        EXPECT_EQ(noise[0], noise[noise.size() - 1]);
    }
}

// Tall peaks and a steep slope change the differences a lot but only in few places, or all alike.
TEST(NoiseEstimate, MedianOfDifferencesIgnoresPeaksAndSlopes) {
    TraceModel model = NoiseOf(3.0, 12);
    model.baselineSlope = 2000;  // 20 per scan
    model.peaks = {{10.0, 5000, 0.05, 0.05}, {25.0, 8000, 0.08, 0.08}};
    const auto trace = Sample(model);
    const auto robust = EstimateNoise(trace.intensities, kTrelmoNoiseMadOfDifferences, 0);
    const auto plain = EstimateNoise(trace.intensities, kTrelmoNoiseStdDevOfDifferences, 0);
    EXPECT_NEAR(robust[0], 3.0, 0.3);
    EXPECT_GT(plain[0], 10.0);
}

TEST(NoiseEstimate, WindowsFollowNoiseThatChanges) {
    auto quiet = Sample(NoiseOf(1.0, 13)).intensities;
    const auto loud = Sample(NoiseOf(10.0, 14)).intensities;
    // Scans 0 to 999 are quiet and 1000 to 1999 loud, so the change falls on an edge of the
    // 500-scan blocks, and the scans checked lie far from it.
    quiet.resize(1000);
    quiet.insert(quiet.end(), loud.begin(), loud.begin() + 1000);

    const auto noise = EstimateNoise(quiet, kTrelmoNoiseMadOfDifferences, 500);
    EXPECT_NEAR(noise[100], 1.0, 0.15);
    EXPECT_NEAR(noise[1900], 10.0, 1.5);
}

TEST(NoiseEstimate, ShortRemainderJoinsTheBlockBeforeIt) {
    const auto trace = Sample(NoiseOf(2.0, 15)).intensities;
    // Two blocks of 500 leave 100 scans over. Equal values at 600 and 1099 show that the last
    // block runs from 500 to the end.
    const std::vector<double> part(trace.begin(), trace.begin() + 1100);
    const auto noise = EstimateNoise(part, kTrelmoNoiseMadOfDifferences, 500);
    EXPECT_EQ(noise[600], noise[1099]);
    EXPECT_NE(noise[0], noise[1099]);
}

// A busy LC trace: peaks 10 scans wide at half height every `spacing` scans, over a baseline of
// noise 10, scans `interval` apart.
TraceModel BusyTrace(double interval, double spacing, std::uint32_t seed) {
    TraceModel model = NoiseOf(10.0, seed);
    model.scans = 2000;
    model.interval = interval;
    const double end = interval * static_cast<double>(model.scans);
    for (double center = spacing / 2.0 * interval; center < end; center += spacing * interval) {
        model.peaks.push_back({center, 5000, 4.0 * interval, 5.0 * interval});
    }
    return model;
}

struct LocalCase {
    const char* name;
    double interval;  // minutes between scans
    double spacing;   // scans between peaks
};

const LocalCase kLocalCases[] = {{"survey scans", 0.03, 80.0}, {"fragment scans", 0.006, 40.0}};

// The noise a part of a trace reads away from its cuts is the whole trace's, to the last bit:
// nothing else in the run may move a peak's threshold.
TEST(NoiseEstimate, LocalNoiseOfAPartIsTheWholesAwayFromItsCuts) {
    for (const LocalCase& c : kLocalCases) {
        const auto whole = Sample(BusyTrace(c.interval, c.spacing, 21));
        const auto noise =
            EstimateNoise(whole.intensities, kTrelmoNoiseLocalMad, 0, {}, whole.times);
        const std::size_t first = 500;
        const std::size_t last = 1500;
        const std::span<const double> y(whole.intensities);
        const std::span<const double> t(whole.times);
        const auto part = EstimateNoise(y.subspan(first, last - first), kTrelmoNoiseLocalMad, 0, {},
                                        t.subspan(first, last - first));
        // A window reaches 0.25 min or 16 scans, a first estimate as far again, estimates a
        // quarter window apart: 1.5 min or 100 scans inside the cuts is beyond them all.
        const auto margin = static_cast<std::size_t>(std::max(100.0, 1.5 / c.interval));
        for (std::size_t i = first + margin; i + margin < last; ++i) {
            ASSERT_EQ(part[i - first], noise[i]) << c.name << ", scan " << i;
        }
    }
}

// Peaks on a quarter of the trace neither raise the noise between them nor on them far above the
// baseline's: every scan's estimate stays within a factor of two of the deviation added.
TEST(NoiseEstimate, LocalNoiseReadsTheBaselineBetweenAndUnderPeaks) {
    const auto trace = Sample(BusyTrace(0.006, 80.0, 22));
    const auto noise = EstimateNoise(trace.intensities, kTrelmoNoiseLocalMad, 0, {}, trace.times);
    for (std::size_t i = 0; i < trace.intensities.size(); ++i) {
        ASSERT_GT(noise[i], 5.0) << "scan " << i;
        ASSERT_LT(noise[i], 20.0) << "scan " << i;
    }
}

// The base peak of fragment scans: one-scan spikes a few scans apart over near zero. The spikes
// are the trace's noise; read as quiet scans alone, clusters of them would pass for peaks.
TEST(NoiseEstimate, LocalNoiseCountsIsolatedSpikes) {
    TraceModel model = NoiseOf(2.0, 23);
    model.baselineOffset = 10.0;
    model.interval = 0.006;
    auto trace = Sample(model);
    for (std::size_t i = 3; i < trace.intensities.size(); i += 7) {
        trace.intensities[i] += 600.0;
    }
    const auto noise = EstimateNoise(trace.intensities, kTrelmoNoiseLocalMad, 0, {}, trace.times);
    for (std::size_t i = 0; i < trace.intensities.size(); ++i) {
        ASSERT_GT(noise[i], 600.0 / 6.0) << "scan " << i;
    }
}

}  // namespace
}  // namespace hostkit::trelmo
