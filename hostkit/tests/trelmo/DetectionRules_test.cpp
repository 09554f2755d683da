// The rules that decide what is a peak, with the shipped parameter set, on small synthetic traces
// of 600 scans 0.01 min apart and white noise of deviation 10 on a baseline of 1000.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PeakFinder.h"
#include "ShippedParameters.h"
#include "SyntheticTrace.h"

namespace hostkit::trelmo {
namespace {

using testing::ModelPeak;
using testing::Sample;
using testing::TraceModel;

constexpr double kNoise = 10.0;

TraceModel Quiet(std::vector<ModelPeak> peaks) {
    TraceModel model;
    model.scans = 600;
    model.baselineOffset = 1000;
    model.noise = kNoise;
    model.seed = 7;
    model.peaks = std::move(peaks);
    return model;
}

// A Gaussian `fwhmScans` wide at half height, `snr` noise deviations tall.
ModelPeak Gaussian(double center, double snr, double fwhmScans) {
    const double sigma = fwhmScans * 0.01 / 2.3548;
    return {center, snr * kNoise, sigma, sigma};
}

struct RuleCase {
    std::string name;
    TraceModel model;
    std::vector<double> tops;  // minutes; the peaks that must be reported, and no others
    double topTolerance = 0.02;
};

void PrintTo(const RuleCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<RuleCase> RuleCases() {
    return {
        // A spike is one or two scans wide however tall: no elution.
        {"OneScanSpike", Quiet({Gaussian(3.0, 60, 0.9)}), {}},
        {"TwoScanSpike", Quiet({Gaussian(3.0, 60, 1.6)}), {}},
        // Four scans across at half height are an elution, sampled coarsely.
        {"NarrowElution", Quiet({Gaussian(3.0, 60, 4)}), {3.0}},
        // Two apexes 2.35 sigmas apart, whose valley dips 5 % below them: one elution with a
        // dent in its top.
        // Its top is either maximum of the dented top.
        {"ShallowDip", Quiet({Gaussian(3.0, 80, 20), Gaussian(3.2, 80, 20)}), {3.1}, 0.13},
        // A valley at a sixth of the lower apex: two elutions.
        {"DeepValley", Quiet({Gaussian(3.0, 80, 20), Gaussian(3.4, 60, 20)}), {3.0, 3.4}},
        // Twelve deviations on a quiet stretch: found, the same threshold as anywhere.
        {"TwelveDeviations", Quiet({Gaussian(2.0, 12, 15)}), {2.0}},
    };
}

class DetectionRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DetectionRules, ReportTheElutionsAndNothingElse) {
    const RuleCase& c = GetParam();
    const auto trace = Sample(c.model);
    const PeakSearch search =
        FindPeaks(trace.times, trace.intensities, testing::ShippedParameters());

    ASSERT_EQ(search.peaks.size(), c.tops.size());
    for (std::size_t k = 0; k < c.tops.size(); ++k) {
        EXPECT_NEAR(search.peaks[k].top, c.tops[k], c.topTolerance) << "peak " << k;
        EXPECT_GT(search.peaks[k].height, 0.0) << "peak " << k;
        EXPECT_GT(search.peaks[k].area, 0.0) << "peak " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(PeakFinder, DetectionRules, ::testing::ValuesIn(RuleCases()),
                         [](const auto& tested) { return tested.param.name; });

// The noise a peak is judged by is that of the trace around it: a peak of twelve deviations of
// its quiet neighbourhood is found beside a stretch two and a half times as noisy, where a
// noise read over the whole trace would lift the threshold above it.
TEST(DetectionRules, NoiseIsReadAroundThePeak) {
    auto trace = Sample(Quiet({Gaussian(1.5, 12, 15)}));
    TraceModel loud = Quiet({});
    loud.noise = 2.5 * kNoise;
    loud.seed = 8;
    const auto noisy = Sample(loud);
    for (std::size_t i = 300; i < trace.intensities.size(); ++i) {
        trace.intensities[i] = noisy.intensities[i];
    }
    const PeakSearch search =
        FindPeaks(trace.times, trace.intensities, testing::ShippedParameters());

    ASSERT_EQ(search.peaks.size(), 1U);
    EXPECT_NEAR(search.peaks[0].top, 1.5, 0.02);
    EXPECT_NEAR(search.peaks[0].noise, kNoise, 0.25 * kNoise);
}

}  // namespace
}  // namespace hostkit::trelmo
