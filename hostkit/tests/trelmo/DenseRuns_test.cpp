// Dense simulated LC runs (chains under one baseline, steps and ramps of the background under
// clusters, three quarters of the trace inside peaks) as the shipped set integrates them. The
// default suite takes a sample of seeds; trelmo_peak_accuracy --dense --runs 100 takes them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "PeakFinder.h"
#include "PeakLocality.h"
#include "PeakScoring.h"
#include "ShippedParameters.h"

namespace hostkit::trelmo {
namespace {

using simulator::SimulatedTrace;

constexpr std::uint64_t kSeeds = 12;

struct DenseRun {
    simulator::LcRun run;
    std::vector<FoundPeak> tic;
    std::vector<FoundPeak> mass;
};

const std::vector<DenseRun>& Runs() {
    static const std::vector<DenseRun> runs = [] {
        std::vector<DenseRun> all;
        const IntegrationParams params = testing::ShippedParameters();
        for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
            DenseRun dense{simulator::SimulateLcRun(simulator::DenseLcRunSettings(), seed), {}, {}};
            dense.tic = FindPeaks(dense.run.tic.minutes, dense.run.tic.intensities, params).peaks;
            dense.mass =
                FindPeaks(dense.run.mass.minutes, dense.run.mass.intensities, params).peaks;
            all.push_back(std::move(dense));
        }
        return all;
    }();
    return runs;
}

// Where a baseline would pass above the trace, the peaks lose area or go negative: within each
// peak's span the line stays under the noise-free trace but for two noise deviations at the
// baseline, and no peak has nothing above it.
TEST(DenseRuns, BaselinesStayUnderTheTraceAndEveryPeakStandsAboveIt) {
    for (const DenseRun& dense : Runs()) {
        for (const auto& [trace, peaks] :
             {std::pair{&dense.run.tic, &dense.tic}, std::pair{&dense.run.mass, &dense.mass}}) {
            for (const FoundPeak& peak : *peaks) {
                EXPECT_GT(peak.height, 0.0) << "peak at " << peak.top;
                EXPECT_GT(peak.area, 0.0) << "peak at " << peak.top;
                const double slope = peak.endTime > peak.startTime
                                         ? (peak.baselineAtEnd - peak.baselineAtStart) /
                                               (peak.endTime - peak.startTime)
                                         : 0.0;
                double worst = 0.0;
                for (std::size_t i = peak.start; i <= peak.end; ++i) {
                    const double line =
                        peak.baselineAtStart + slope * (trace->minutes[i] - peak.startTime);
                    const double truth = trace->baseline[i] + trace->signal[i];
                    worst = std::max(worst, (line - truth) / trace->baselineNoise[i]);
                }
                EXPECT_LE(worst, 2.0) << "baseline of the peak at " << peak.top << " min";
            }
        }
    }
}

// Every peak of ten noise deviations found, none of that size that is not there, and the median
// errors of apex, height and area within bounds, run by run.
TEST(DenseRuns, MeetTheFourCriteria) {
    std::size_t holding = 0;
    for (const DenseRun& dense : Runs()) {
        std::vector<testing::PeakOutcome> outcomes;
        std::size_t spurious = 0;
        for (const auto& [trace, peaks] :
             {std::pair{&dense.run.tic, &dense.tic}, std::pair{&dense.run.mass, &dense.mass}}) {
            const testing::TraceScore score = testing::Score(*trace, *peaks);
            outcomes.insert(outcomes.end(), score.peaks.begin(), score.peaks.end());
            spurious += score.spuriousNear.size();
        }
        holding += testing::Judge(outcomes, spurious).Hold() ? 1 : 0;
    }
    EXPECT_GE(holding, kSeeds - 1);
}

// Bumps that stand well above a line drawn from the valley before them, but only a little above
// that valley, are no peaks: noise on the broad top of a peak that meets a neighbour (seed 87),
// a small rise where a ramp of the background ends under a shared line (seed 93). These are runs
// where such bumps were once reported.
TEST(DenseRuns, BumpsAboveAValleyAreNoPeaks) {
    const IntegrationParams params = testing::ShippedParameters();
    for (const std::uint64_t seed : {87U, 93U}) {
        const simulator::LcRun run =
            simulator::SimulateLcRun(simulator::DenseLcRunSettings(), seed);
        for (const SimulatedTrace* trace : {&run.tic, &run.mass}) {
            const auto peaks = FindPeaks(trace->minutes, trace->intensities, params).peaks;
            EXPECT_TRUE(testing::Score(*trace, peaks).spuriousNear.empty()) << "seed " << seed;
        }
    }
}

// A part of a run has the peaks of the whole away from its cuts: cuts of a third of the run
// every half minute.
TEST(DenseRuns, PeaksDependOnlyOnTheirNeighbourhood) {
    const IntegrationParams params = testing::ShippedParameters();
    testing::LocalityCount count;
    for (std::size_t k = 0; k < 3; ++k) {
        const SimulatedTrace& tic = Runs()[k].run.tic;
        const testing::PlainTrace whole{tic.minutes, tic.intensities};
        const double length = (tic.minutes.back() - tic.minutes.front()) / 3.0;
        for (double from = 0.0; from + length <= tic.minutes.back(); from += 0.5) {
            const testing::PlainTrace part = testing::Cut(whole, from, from + length);
            count.Add(testing::ComparePart(tic.minutes, Runs()[k].tic, part.times,
                                           FindPeaks(part.times, part.values, params).peaks, 0.5));
        }
    }
    EXPECT_GT(count.compared, 100U);
    EXPECT_GE(count.Share(), 0.98) << count.differences.size() << " of " << count.compared;
}

}  // namespace
}  // namespace hostkit::trelmo
