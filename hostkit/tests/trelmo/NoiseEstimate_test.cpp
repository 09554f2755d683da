/*
 * Checks EstimateNoise on synthetic traces whose noise deviation is known, both as one estimate
 * for the whole trace and block by block. NoiseOf supplies the white noise, and single tests add
 * peaks and a slope, join two noise levels or cut the trace short.
 */
#include "NoiseEstimate.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hostkit::trelmo
