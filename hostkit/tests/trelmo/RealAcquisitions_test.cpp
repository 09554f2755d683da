#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "PeakFinder.h"
#include "ShippedParameters.h"
#include "hostkit/Trace.h"

namespace hostkit::trelmo {
namespace {

using testing::ShippedParameters;

const std::filesystem::path kExamples = "/usr/share/doc/openms/examples/BSA";

struct Trace {
    std::vector<double> times;
    std::vector<double> values;
};

Trace Read(const std::string& file, int function, TraceKind kind) {
    Acquisition& acquisition = Acquisition::Open(kExamples / file);
    TraceRequest request;
    request.kind = kind;
    Trace trace;
    for (const TracePoint& point : BuildTrace(acquisition, function, request)) {
        trace.times.push_back(point.timeMinutes);
        trace.values.push_back(point.intensity);
    }
    return trace;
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

}  // namespace
}  // namespace hostkit::trelmo
