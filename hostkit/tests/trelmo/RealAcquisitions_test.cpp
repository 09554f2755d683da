#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "AcquisitionTraces.h"
#include "PeakFinder.h"
#include "PeakLocality.h"
#include "ShippedParameters.h"
#include "hostkit/Trace.h"

namespace hostkit::trelmo {
namespace {

using testing::ShippedParameters;

const std::filesystem::path kExamples = "/usr/share/doc/openms/examples/BSA";

using Trace = testing::PlainTrace;

Trace Read(const std::string& file, int function, TraceKind kind) {
    return testing::ReadTrace(kExamples / file, function, kind);
}

// The plainest noise there is, independent of the search's own: the median absolute deviation
// of neighbouring differences over the whole trace. Peaks raise it, so peaks judged by it are
// judged leniently.
double PlainNoise(const std::vector<double>& y) {
    std::vector<double> d;
    for (std::size_t i = 1; i < y.size(); ++i) {
        d.push_back(y[i] - y[i - 1]);
    }
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double centre = median(d);
    for (double& x : d) {
        x = std::abs(x - centre);
    }
    return 1.4826 * median(d) / std::sqrt(2.0);
}

// Tops a person sees: maxima of the trace averaged over 3 scans that stand `least` above the
// lowest point on either side before anything higher.
std::vector<std::size_t> VisiblePeaks(const std::vector<double>& raw, double least) {
    std::vector<double> y(raw);
    for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
        y[i] = (raw[i - 1] + raw[i] + raw[i + 1]) / 3.0;
    }
    std::vector<std::size_t> tops;
    for (std::size_t i = 1; i + 1 < y.size(); ++i) {
        if (!(y[i] > y[i - 1] && y[i] >= y[i + 1])) {
            continue;
        }
        double leftLow = y[i];
        for (std::size_t j = i; j-- > 0 && y[j] <= y[i];) {
            leftLow = std::min(leftLow, y[j]);
        }
        double rightLow = y[i];
        for (std::size_t j = i + 1; j < y.size() && y[j] <= y[i]; ++j) {
            rightLow = std::min(rightLow, y[j]);
        }
        if (y[i] - std::max(leftLow, rightLow) >= least) {
            tops.push_back(i);
        }
    }
    return tops;
}

std::size_t NearestScan(const std::vector<double>& times, double t) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        if (std::abs(times[i] - t) < std::abs(times[nearest] - t)) {
            nearest = i;
        }
    }
    return nearest;
}

class RealAcquisitions : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kExamples / GetParam())) {
            GTEST_SKIP() << "openms-doc is not installed";
        }
    }
};

// Every reported top sits within a scan of a local maximum of the raw TIC, and every top that
// stands 15 plain noise deviations tall is reported.
TEST_P(RealAcquisitions, TicPeaksAreTheVisibleOnes) {
    const Trace tic = Read(GetParam(), 1, TraceKind::TotalIonCurrent);
    const PeakSearch search = FindPeaks(tic.times, tic.values, ShippedParameters());

    std::vector<std::size_t> reported;
    for (const FoundPeak& peak : search.peaks) {
        const std::size_t at = NearestScan(tic.times, peak.top);
        const std::size_t from = at > 0 ? at - 1 : 0;
        const std::size_t to = std::min(at + 1, tic.values.size() - 1);
        std::size_t highest = from;
        for (std::size_t i = from; i <= to; ++i) {
            highest = tic.values[i] > tic.values[highest] ? i : highest;
        }
        EXPECT_TRUE(highest > 0 && highest + 1 < tic.values.size() &&
                    tic.values[highest] >= tic.values[highest - 1] &&
                    tic.values[highest] >= tic.values[highest + 1])
            << "top at " << peak.top << " min is no local maximum";
        reported.push_back(at);
    }
    const std::vector<std::size_t> visible =
        VisiblePeaks(tic.values, 15.0 * PlainNoise(tic.values));
    EXPECT_FALSE(visible.empty());
    for (const std::size_t top : visible) {
        const bool found = std::any_of(reported.begin(), reported.end(), [top](std::size_t r) {
            return (r > top ? r - top : top - r) <= 2;
        });
        EXPECT_TRUE(found) << "visible peak at " << tic.times[top] << " min not reported";
    }
}

// The second function's spectra are fragment scans of changing precursors: their base peak
// trace is isolated spikes over near-zero, and a cluster of spikes is no elution.
TEST_P(RealAcquisitions, FragmentScanSpikesAreNoPeaks) {
    const Trace bpi = Read(GetParam(), 2, TraceKind::BasePeak);
    const PeakSearch search = FindPeaks(bpi.times, bpi.values, ShippedParameters());

    EXPECT_GT(search.candidates, 100U);
    EXPECT_TRUE(search.peaks.empty())
        << search.peaks.size() << " peaks, the first at " << search.peaks.front().top << " min";
}

INSTANTIATE_TEST_SUITE_P(OpenMsExamples, RealAcquisitions,
                         ::testing::Values("BSA1.mzML", "BSA2.mzML", "BSA3.mzML"),
                         [](const auto& tested) {
                             return tested.param.substr(0, tested.param.find('.'));
                         });

// What a new user saw in the example acquisitions with an earlier search, each held now as a
// table row: no negative area, clear peaks found, a spike left out, one elution kept whole, and
// areas like a plain trapezoid over the visible peak.
enum class Expect { EveryPeakPositive, FoundAt, NoneNear, OneWithin, AreaLikeTrapezoid };

struct Observation {
    std::string name;
    std::string file;  // under the examples directory
    int function;
    TraceKind kind;
    Expect expect;
    std::vector<double> minutes;
};

void PrintTo(const Observation& o, std::ostream* out) {
    *out << o.name;
}

// The area between the lowest points of the 3-scan mean either side of the top, above the
// straight line through the raw trace there: what a chemist draws by hand around a visible peak.
double PlainTrapezoid(const Trace& trace, double top) {
    const std::vector<double>& y = trace.values;
    const std::size_t n = y.size();
    std::vector<double> mean(y);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        mean[i] = (y[i - 1] + y[i] + y[i + 1]) / 3.0;
    }
    const std::size_t at = NearestScan(trace.times, top);
    std::size_t a = at;
    while (a > 0 && mean[a - 1] <= mean[a]) {
        --a;
    }
    std::size_t b = at;
    while (b + 1 < n && mean[b + 1] <= mean[b]) {
        ++b;
    }
    const auto line = [&](std::size_t i) {
        return y[a] + (y[b] - y[a]) * (trace.times[i] - trace.times[a]) /
                          (trace.times[b] - trace.times[a]);
    };
    double area = 0.0;
    for (std::size_t i = a; i < b; ++i) {
        area += 0.5 * (y[i] - line(i) + y[i + 1] - line(i + 1)) *
                (trace.times[i + 1] - trace.times[i]) * 60.0;
    }
    return area;
}

class RealObservations : public ::testing::TestWithParam<Observation> {};

TEST_P(RealObservations, NoLongerHold) {
    const Observation& o = GetParam();
    const std::filesystem::path file = kExamples.parent_path() / o.file;
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "openms-doc is not installed";
    }
    const Trace trace = testing::ReadTrace(file, o.function, o.kind);
    const std::vector<FoundPeak> peaks =
        FindPeaks(trace.times, trace.values, ShippedParameters()).peaks;
    const auto within = [&](double from, double to) {
        return std::count_if(peaks.begin(), peaks.end(),
                             [&](const FoundPeak& p) { return p.top >= from && p.top <= to; });
    };
    switch (o.expect) {
        case Expect::EveryPeakPositive:
            ASSERT_FALSE(peaks.empty());
            for (const FoundPeak& peak : peaks) {
                EXPECT_GT(peak.height, 0.0) << "peak at " << peak.top;
                EXPECT_GT(peak.area, 0.0) << "peak at " << peak.top;
            }
            break;
        case Expect::FoundAt:
            for (const double t : o.minutes) {
                EXPECT_EQ(within(t - 0.05, t + 0.05), 1) << "at " << t << " min";
            }
            break;
        case Expect::NoneNear:
            EXPECT_EQ(within(o.minutes[0] - 0.03, o.minutes[0] + 0.03), 0);
            break;
        case Expect::OneWithin:
            EXPECT_EQ(within(o.minutes[0], o.minutes[1]), 1);
            break;
        case Expect::AreaLikeTrapezoid: {
            const auto peak = std::find_if(peaks.begin(), peaks.end(), [&](const FoundPeak& p) {
                return std::abs(p.top - o.minutes[0]) <= 0.03;
            });
            ASSERT_NE(peak, peaks.end());
            const double ratio = peak->area / PlainTrapezoid(trace, o.minutes[0]);
            EXPECT_GE(ratio, 0.8);
            EXPECT_LE(ratio, 1.25);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OpenMsExamples, RealObservations,
                         ::testing::Values(Observation{"Fraction1TicAreasPositive",
                                                       "FRACTIONS/BSA1_F1.mzML",
                                                       1,
                                                       TraceKind::TotalIonCurrent,
                                                       Expect::EveryPeakPositive,
                                                       {}},
                                           Observation{"Bsa2BpiClearPeaksFound",
                                                       "BSA/BSA2.mzML",
                                                       1,
                                                       TraceKind::BasePeak,
                                                       Expect::FoundAt,
                                                       {28.42, 31.92, 38.33}},
                                           Observation{"Bsa2TicSpikeLeftOut",
                                                       "BSA/BSA2.mzML",
                                                       1,
                                                       TraceKind::TotalIonCurrent,
                                                       Expect::NoneNear,
                                                       {32.71}},
                                           Observation{"CentroidedBpiElutionKeptWhole",
                                                       "LCMS-centroided.mzML",
                                                       1,
                                                       TraceKind::BasePeak,
                                                       Expect::OneWithin,
                                                       {73.1, 73.5}},
                                           Observation{"Bsa1TicAreaOfTheVisiblePeak",
                                                       "BSA/BSA1.mzML",
                                                       1,
                                                       TraceKind::TotalIonCurrent,
                                                       Expect::AreaLikeTrapezoid,
                                                       {33.70}},
                                           Observation{"Bsa1BpiAreaOfTheVisiblePeak",
                                                       "BSA/BSA1.mzML",
                                                       1,
                                                       TraceKind::BasePeak,
                                                       Expect::AreaLikeTrapezoid,
                                                       {35.09}}),
                         [](const auto& tested) { return tested.param.name; });

// A time fraction of a run has the run's peaks away from its cuts: the FRACTIONS files against
// BSA1 to BSA3, and cuts of a third of each run every two minutes. At least 49 in 50 agree in
// top, height and area (trelmo_peak_locality lists those that do not).
TEST(RealAcquisitionsLocality, FractionsFindTheWholeRunsPeaks) {
    if (!std::filesystem::exists(testing::kExampleDir / "FRACTIONS")) {
        GTEST_SKIP() << "openms-doc is not installed";
    }
    const IntegrationParams params = ShippedParameters();
    testing::LocalityCount count;
    for (const char* name : {"BSA1", "BSA2", "BSA3"}) {
        const auto whole = testing::kExampleDir / "BSA" / (std::string(name) + ".mzML");
        for (const TraceKind kind : {TraceKind::TotalIonCurrent, TraceKind::BasePeak}) {
            const testing::PlainTrace a = testing::ReadTrace(whole, 1, kind);
            const auto wholePeaks = FindPeaks(a.times, a.values, params).peaks;
            for (const char* fraction : {"_F1", "_F2"}) {
                const testing::PlainTrace b = testing::ReadTrace(
                    testing::kExampleDir / "FRACTIONS" / (std::string(name) + fraction + ".mzML"),
                    1, kind);
                count.Add(testing::ComparePart(a.times, wholePeaks, b.times,
                                               FindPeaks(b.times, b.values, params).peaks, 1.5));
            }
            const double length = (a.times.back() - a.times.front()) / 3.0;
            for (double from = a.times.front(); from + length <= a.times.back(); from += 2.0) {
                const testing::PlainTrace part = testing::Cut(a, from, from + length);
                count.Add(testing::ComparePart(a.times, wholePeaks, part.times,
                                               FindPeaks(part.times, part.values, params).peaks,
                                               1.5));
            }
        }
    }
    EXPECT_GT(count.compared, 50U);
    EXPECT_GE(count.Share(), 0.98)
        << count.differences.size() << " of " << count.compared
        << " differ, the first: " << (count.differences.empty() ? "" : count.differences[0]);
}

// Chains of peaks whose baselines once reached minutes away, to the far end of a chain that
// bridged valleys down at the background, or swung from round to round with drops elsewhere in
// the trace: in these cuts, each of the peaks named is found as in the whole run.
struct CutCase {
    const char* name;
    const char* file;
    TraceKind kind;
    double from;  // minutes
    double to;
    std::vector<double> tops;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

const FoundPeak* Nearest(const std::vector<FoundPeak>& peaks, double top) {
    const FoundPeak* nearest = nullptr;
    for (const FoundPeak& peak : peaks) {
        if (nearest == nullptr || std::abs(peak.top - top) < std::abs(nearest->top - top)) {
            nearest = &peak;
        }
    }
    return nearest;
}

class RealCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(RealCuts, FindTheWholeRunsPeaks) {
    const CutCase& c = GetParam();
    const IntegrationParams params = ShippedParameters();
    const Trace whole = Read(c.file, 1, c.kind);
    const Trace part = testing::Cut(whole, c.from, c.to);
    const auto wholePeaks = FindPeaks(whole.times, whole.values, params).peaks;
    const auto partPeaks = FindPeaks(part.times, part.values, params).peaks;
    for (const double top : c.tops) {
        const double window = testing::kTopScans * testing::ScanIntervalAt(whole.times, top);
        const FoundPeak* inWhole = Nearest(wholePeaks, top);
        ASSERT_NE(inWhole, nullptr);
        ASSERT_LE(std::abs(inWhole->top - top), window) << "whole run, " << top << " min";
        const FoundPeak* inPart = Nearest(partPeaks, inWhole->top);
        ASSERT_NE(inPart, nullptr);
        EXPECT_LE(std::abs(inPart->top - inWhole->top), window) << top << " min";
        EXPECT_NEAR(inPart->height / inWhole->height, 1.0, testing::kHeightShare) << top << " min";
        EXPECT_NEAR(inPart->area / inWhole->area, 1.0, testing::kAreaShare) << top << " min";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OpenMsExamples, RealCuts,
    ::testing::Values(
        // A chain from 30.7 min whose last valley, at 34.35 min, lies on the background.
        CutCase{"Bsa2TicChainOverTheBackground",
                "BSA2.mzML",
                TraceKind::TotalIonCurrent,
                30.25,
                45.0,
                {32.01, 32.52, 33.07, 33.44, 34.73}},
        // A lone peak whose end swung by a scan with every round of the search.
        CutCase{"Bsa3TicPeakOfTheRounds",
                "BSA3.mzML",
                TraceKind::TotalIonCurrent,
                30.0,
                50.0,
                {32.53}}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace hostkit::trelmo
