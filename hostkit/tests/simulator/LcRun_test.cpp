#include "LcRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "ElutionProfile.h"

namespace hostkit::simulator {
namespace {

struct ShapeCase {
    std::string name;
    // Tail length relative to the Gaussian width: 0 gives a symmetric peak, and larger values a
    // longer tail.
    double tauPerSigma;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the object's bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class ElutionProfiles : public ::testing::TestWithParam<ShapeCase> {};

// The figures a profile states are those of its curve: the area its integral, the apex its
// maximum, the width where it crosses half the height.
TEST_P(ElutionProfiles, StateTheirOwnCurve) {
    // The shape is solved for a full width of 6 seconds whatever the tail, so the width check
    // below holds for every case.
    const ProfileShape shape = ShapeForWidth(6.0, GetParam().tauPerSigma);
    const ElutionProfile profile(100.0, shape.sigma, shape.tau, 500.0);

    double area = 0.0;
    double highest = 0.0;
    double highestAt = 0.0;
    // The sum runs over 150 seconds, 25 times the peak width, so what lies outside hardly counts
    // towards the area.
    constexpr double kStep = 1e-3;
    for (double t = 50.0; t < 200.0; t += kStep) {
        const double y = profile.At(t);
        area += y * kStep;
        if (y > highest) {
            highest = y;
            highestAt = t;
        }
    }
    EXPECT_NEAR(area, profile.AreaSeconds(), 1e-4 * profile.AreaSeconds());
    EXPECT_NEAR(highest, 500.0, 1e-6 * 500.0);
    // The highest sample can miss the true apex by a fraction of a step, hence a tolerance tied to
    // the step.
    EXPECT_NEAR(highestAt, profile.ApexSeconds(), 2 * kStep);
    EXPECT_NEAR(profile.FwhmSeconds(), 6.0, 1e-6);
    EXPECT_NEAR(profile.At(profile.LeadingHalfHeight()), 250.0, 1e-6);
    EXPECT_NEAR(profile.At(profile.TrailingHalfHeight()), 250.0, 1e-6);
    // A tail puts more of the width after the apex than before it.
    const double trailing = profile.TrailingHalfHeight() - profile.ApexSeconds();
    const double leading = profile.ApexSeconds() - profile.LeadingHalfHeight();
    // Comparing two truth values tests both directions: a tailed peak must be wider after the
    // apex, and a Gaussian must not be. The factor just above 1 absorbs rounding in the symmetric
    // case.
    EXPECT_EQ(trailing > leading * (1 + 1e-9), GetParam().tauPerSigma > 0.0);
}

INSTANTIATE_TEST_SUITE_P(Simulator, ElutionProfiles,
                         ::testing::Values(ShapeCase{"Gaussian", 0.0}, ShapeCase{"SlightTail", 0.3},
                                           ShapeCase{"StrongTail", 1.3}),
                         [](const auto& tested) { return tested.param.name; });

TEST(LcRun, SameSeedSameRunOtherSeedOtherRun) {
    const LcRun a = SimulateLcRun({}, 7);
    const LcRun b = SimulateLcRun({}, 7);
    const LcRun c = SimulateLcRun({}, 8);
    // The comparison is exact, element by element: one seed must reproduce the same numbers, not
    // merely similar ones.
    EXPECT_EQ(a.tic.intensities, b.tic.intensities);
    EXPECT_EQ(a.mass.intensities, b.mass.intensities);
    EXPECT_NE(a.tic.intensities, c.tic.intensities);
}

TEST(LcRun, TooFewScansForItsPeaksAreRefused) {
    LcRunSettings settings;
    settings.scans = 300;
    EXPECT_THROW(SimulateLcRun(settings, 1), std::invalid_argument);
}

// What the run puts in is what the settings ask for: the scan grid, the widths, the small peaks'
// heights in noise deviations, and a noise whose deviation outside the peaks is the one stated.
TEST(LcRun, TracesHoldWhatTheSettingsAskFor) {
    LcRunSettings settings;
    settings.unevenSpacing = true;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const LcRun run = SimulateLcRun(settings, seed);
        for (const SimulatedTrace* trace : {&run.tic, &run.mass}) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            ASSERT_EQ(trace->minutes.size(), 1500U);
            for (std::size_t i = 1; i < trace->minutes.size(); ++i) {
                const double interval = (trace->minutes[i] - trace->minutes[i - 1]) * 60.0;
                // Times are in minutes and intervals in seconds. Uneven spacing may shift the
                // nominal 0.2 s by 20 percent, so intervals lie between 0.16 and 0.24 s.
                ASSERT_GE(interval, 0.8 * 0.2 - 1e-12);
                ASSERT_LE(interval, 1.2 * 0.2 + 1e-12);
            }
            ASSERT_FALSE(trace->peaks.empty());
            std::vector<bool> nearPeak(trace->minutes.size(), false);
            for (const TruePeak& peak : trace->peaks) {
                // The nominal 15 to 100 scans get 20 percent of slack, making 12 to 120. The
                // heights of small peaks get the same, 4 to 24 noise deviations instead of 5 to
                // 20.
                EXPECT_GE(peak.fwhmScans, 15 * 0.8);
                EXPECT_LE(peak.fwhmScans, 100 * 1.2);
                if (peak.role == PeakRole::Small) {
                    EXPECT_GE(peak.height / peak.noise, 5 * 0.8);
                    EXPECT_LE(peak.height / peak.noise, 20 * 1.2);
                }
                // Six widths on either side count as peak. With the apex at scan 100 and a width
                // of 20 scans, the start would be -20; it is raised to 0 first, because converting
                // a negative double to an unsigned type is undefined.
                const auto from =
                    static_cast<std::size_t>(std::max(0.0, peak.apexScan - 6 * peak.fwhmScans));
                const auto to =
                    std::min(trace->minutes.size(),
                             static_cast<std::size_t>(peak.apexScan + 6 * peak.fwhmScans));
                std::fill(nearPeak.begin() + static_cast<std::ptrdiff_t>(from),
                          nearPeak.begin() + static_cast<std::ptrdiff_t>(to), true);
            }
            // Both sums run over the same scans, so the root of their ratio compares measured with
            // stated noise even where the stated level changes along the trace.
            double squares = 0.0;
            double stated = 0.0;
            std::size_t count = 0;
            for (std::size_t i = 0; i < nearPeak.size(); ++i) {
                if (!nearPeak[i]) {
                    const double r = trace->intensities[i] - trace->baseline[i];
                    squares += r * r;
                    stated += trace->baselineNoise[i] * trace->baselineNoise[i];
                    ++count;
                }
            }
            // With few scans the estimate scatters too much for the 15 percent limit. For
            // independent normal noise its relative error is about 1 / sqrt(2 * 100), or 7
            // percent, at 100 scans.
            if (count > 100) {
                EXPECT_NEAR(std::sqrt(squares / stated), 1.0, 0.15);
            }
        }
    }
}

// A dense run is busy as real runs are: about three quarters of its TIC inside peaks, chains of
// three or four peaks that meet at valleys, a step and a ramp of the background under pairs,
// mostly Gaussian peaks and some tailing ones.
TEST(LcRun, DenseRunsAreBusy) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const LcRun run = SimulateLcRun(DenseLcRunSettings(), seed);
        const SimulatedTrace& tic = run.tic;
        ASSERT_EQ(tic.minutes.size(), 3000U);
        std::size_t inside = 0;
        for (std::size_t i = 0; i < tic.signal.size(); ++i) {
            inside += tic.signal[i] >= 0.5 * tic.baselineNoise[i] ? 1 : 0;
        }
        const double share = static_cast<double>(inside) / static_cast<double>(tic.signal.size());
        EXPECT_GE(share, 0.65);
        EXPECT_LE(share, 0.85);

        std::map<PeakRole, std::size_t> roles;
        std::size_t tailing = 0;
        for (const TruePeak& peak : tic.peaks) {
            ++roles[peak.role];
            tailing += peak.tauPerSigma >= 0.5 ? 1 : 0;
        }
        EXPECT_GE(roles[PeakRole::Chain], 3U);
        EXPECT_GE(roles[PeakRole::Step], 2U);
        EXPECT_GE(roles[PeakRole::RampCluster], 2U);
        EXPECT_GE(tailing, 1U);
        EXPECT_GT(tic.peaks.size() - tailing, tailing);

        // A step changes the background between the two apexes of its pair, and holds it.
        for (std::size_t k = 0; k + 1 < tic.peaks.size(); ++k) {
            if (tic.peaks[k].role != PeakRole::Step || tic.peaks[k + 1].role != PeakRole::Step) {
                continue;
            }
            const auto before = static_cast<std::size_t>(tic.peaks[k].apexScan);
            const auto after = static_cast<std::size_t>(tic.peaks[k + 1].apexScan);
            const double drift = tic.baseline[before + 1] - tic.baseline[before];
            const double change = tic.baseline[after] - tic.baseline[before] -
                                  drift * static_cast<double>(after - before);
            EXPECT_GE(std::abs(change),
                      0.1 * std::min(tic.peaks[k].height, tic.peaks[k + 1].height));
            ++k;
        }
    }
}

}  // namespace
}  // namespace hostkit::simulator
