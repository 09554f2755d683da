#include "NoiseEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace hostkit::trelmo {
namespace {

// The factor that turns a median absolute deviation of normal data into its standard deviation.
constexpr double kMadToSigma = 1.4826;

constexpr std::size_t kMostDifferences = 8192;

double Median(std::vector<double>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double MadOfDifferences(std::vector<double> differences) {
    const double center = Median(differences);
    for (double& d : differences) {
        d = std::abs(d - center);
    }
    return kMadToSigma * Median(differences) / std::sqrt(2.0);
}

double StdDevOfDifferences(const std::vector<double>& differences) {
    double mean = 0.0;
    for (double d : differences) {
        mean += d;
    }
    mean /= static_cast<double>(differences.size());
    double squares = 0.0;
    for (double d : differences) {
        squares += (d - mean) * (d - mean);
    }
    return std::sqrt(squares / static_cast<double>(differences.size())) / std::sqrt(2.0);
}

// Fewer differences than this outside the peaks of a block say too little; the block's every
// difference is taken then.
constexpr std::size_t kLeastDifferences = 32;

// An even sample of the differences estimates the deviation as well as all of them, to well
// under a percent, at a fixed cost however long the block.
std::vector<double> SampledDifferences(std::span<const double> y, std::size_t first,
                                       std::size_t last, std::span<const std::uint8_t> inPeak) {
    std::size_t available = last - first - 1;
    if (!inPeak.empty()) {
        std::size_t outside = 0;
        for (std::size_t i = first; i + 1 < last; ++i) {
            outside += static_cast<std::size_t>((inPeak[i] | inPeak[i + 1]) == 0);
        }
        if (outside >= kLeastDifferences) {
            available = outside;
        } else {
            inPeak = {};
        }
    }
    const std::size_t stride = (available + kMostDifferences - 1) / kMostDifferences;
    std::vector<double> differences;
    differences.reserve(available / stride + 1);
    if (inPeak.empty()) {
        for (std::size_t i = first; i + 1 < last; i += stride) {
            differences.push_back(y[i + 1] - y[i]);
        }
        return differences;
    }
    // Every stride-th of the differences outside the peaks, the first one included.
    std::size_t untilNext = 0;
    for (std::size_t i = first; i + 1 < last; ++i) {
        if ((inPeak[i] | inPeak[i + 1]) == 0) {
            if (untilNext == 0) {
                differences.push_back(y[i + 1] - y[i]);
                untilNext = stride;
            }
            --untilNext;
        }
    }
    return differences;
}

// Noise of the scans [first, last): needs at least two scans, else nothing can be said (0).
double NoiseOfBlock(std::span<const double> y, std::size_t first, std::size_t last,
                    TrelmoNoiseMethod method, std::span<const std::uint8_t> inPeak) {
    if (last - first < 2) {
        return 0.0;
    }
    std::vector<double> differences = SampledDifferences(y, first, last, inPeak);
    if (method == kTrelmoNoiseStdDevOfDifferences) {
        return StdDevOfDifferences(differences);
    }
    // A sparse trace (mostly equal values, zeros between spikes) has a median absolute deviation
    // of 0 however large its spikes: its spread is then all the noise there is to see.
    const double mad = MadOfDifferences(differences);
    return mad > 0.0 ? mad : StdDevOfDifferences(differences);
}

constexpr std::size_t kLocalScans = 64;
// Four in five absolute deviations of normal data lie within this many standard deviations. The
// fifth above the rest is what a trace of sparse spikes (the base peak of fragment scans) shows
// of them, where half its scans lie quiet and the median sees only those; on a trace of even
// noise it estimates what the median does, and it still leaves out a fifth that the tails of
// peaks the first search missed may take.
constexpr double kEightiethToSigma = 1.2816;
constexpr std::size_t kLocalReachPerScan = 16;
// Estimates this many times the scans each takes apart: near enough for the noise to follow the
// trace, and each from scans of its own. Estimates closer together cost their time without
// following the noise any better; further apart, a part of a trace reads another noise near its
// cut than the whole does.
constexpr std::size_t kEstimateSpacingPerWindow = 1;

// The second difference at scan i (1 <= i < size - 1): a straight line gives 0.
double SecondDifference(std::span<const double> y, std::size_t i) {
    return y[i - 1] - 2.0 * y[i] + y[i + 1];
}

// The second differences at the `wanted` scans nearest `at` that have a neighbour on both sides.
void NearestDifferences(std::span<const double> y, std::size_t at, std::size_t wanted,
                        std::vector<double>& out) {
    out.clear();
    const std::size_t last = y.size() - 2;
    std::size_t from = std::clamp<std::size_t>(at, 1, last);
    std::size_t to = from;  // [from, to) taken
    while (out.size() < wanted && (from > 1 || to <= last)) {
        const bool right = to <= last && (from == 1 || to - at <= at - (from - 1));
        out.push_back(SecondDifference(y, right ? to++ : --from));
    }
}

// The second differences at the `wanted` scans of `usable` (increasing) nearest `at`, no further
// than `reach` either side: from the two sides of `at` in turn, the nearer first.
void NearestDifferences(std::span<const double> y, std::span<const std::size_t> usable,
                        std::size_t at, std::size_t wanted, std::size_t reach,
                        std::vector<double>& out) {
    out.clear();
    auto right = static_cast<std::size_t>(std::lower_bound(usable.begin(), usable.end(), at) -
                                          usable.begin());
    std::size_t left = right;  // usable[left - 1] is the next one to the left
    while (out.size() < wanted) {
        const bool leftIn = left > 0 && at - usable[left - 1] <= reach;
        const bool rightIn = right < usable.size() && usable[right] - at <= reach;
        if (!leftIn && !rightIn) {
            break;
        }
        if (rightIn && (!leftIn || usable[right] - at <= at - usable[left - 1])) {
            out.push_back(SecondDifference(y, usable[right++]));
        } else {
            out.push_back(SecondDifference(y, usable[--left]));
        }
    }
}

// Second differences centre on 0 but where the trace bends, and there only by a fraction of the
// noise between peaks: their magnitudes are their deviations.
double SigmaOfSecondDifferences(std::vector<double>& differences) {
    for (double& d : differences) {
        d = std::abs(d);
    }
    const auto eightieth =
        differences.begin() + static_cast<std::ptrdiff_t>(differences.size() * 4 / 5);
    std::nth_element(differences.begin(), eightieth, differences.end());
    if (*eightieth > 0.0) {
        return *eightieth / kEightiethToSigma / std::sqrt(6.0);
    }
    // Mostly equal values: their spread is all the noise there is to see.
    double squares = 0.0;
    for (const double d : differences) {
        squares += d * d;
    }
    return std::sqrt(squares / static_cast<double>(differences.size()) / 6.0);
}

// The scans the local noise is estimated at: every `step`-th, or with times the first scan of
// each stretch of a fixed length of time, a power of two of minutes near `step` scans. Then a part
// of a trace has its estimates at the same scans as the whole, and the same noise there.
std::vector<std::size_t> EstimateScans(std::span<const double> times, std::size_t count,
                                       std::size_t step) {
    std::vector<std::size_t> scans;
    if (times.size() != count || count < 2) {
        for (std::size_t at = 0; at < count; at += step) {
            scans.push_back(at);
        }
        return scans;
    }
    // The median of an even sample of the intervals: the stretch is rounded to a power of two, so
    // a sample decides it as well as all of them.
    constexpr std::size_t kSampledIntervals = 1024;
    const std::size_t stride = (count - 1 + kSampledIntervals - 1) / kSampledIntervals;
    std::vector<double> intervals;
    intervals.reserve(kSampledIntervals);
    for (std::size_t i = 1; i < count; i += stride) {
        intervals.push_back(times[i] - times[i - 1]);
    }
    const double interval = Median(intervals);
    const double stretch = std::exp2(std::round(std::log2(static_cast<double>(step) * interval)));
    scans.push_back(0);
    for (std::size_t i = 1; i < count; ++i) {
        if (std::floor(times[i] / stretch) > std::floor(times[i - 1] / stretch)) {
            scans.push_back(i);
        }
    }
    return scans;
}

NoiseProfile LocalNoise(std::span<const double> y, std::span<const double> times, int window,
                        std::span<const std::uint8_t> inPeak) {
    const std::size_t count = y.size();
    const std::size_t wanted = window > 0 ? static_cast<std::size_t>(window) : kLocalScans;
    const std::size_t step = kEstimateSpacingPerWindow * wanted;
    if (count < 3) {
        return {count, 1, {0.0}};
    }
    const std::vector<std::size_t> at = EstimateScans(times, count, step);
    // The scans with a neighbour on both sides outside the peaks.
    std::vector<std::size_t> outside;
    if (!inPeak.empty()) {
        for (std::size_t i = 1; i + 1 < count; ++i) {
            if (inPeak[i] == 0) {
                outside.push_back(i);
            }
        }
    }
    std::vector<double> estimates(at.size());
    std::vector<double> differences;
    differences.reserve(wanted);
    const std::size_t reach = kLocalReachPerScan * wanted;
    for (std::size_t k = 0; k < at.size(); ++k) {
        differences.clear();
        if (!inPeak.empty()) {
            NearestDifferences(y, outside, at[k], wanted, reach, differences);
        }
        if (differences.size() * 2 < wanted) {
            // Hardly a scan outside peaks nearby: the peaks' own scatter is what there is.
            NearestDifferences(y, at[k], wanted, differences);
        }
        estimates[k] = differences.empty() ? 0.0 : SigmaOfSecondDifferences(differences);
    }
    // Between two estimates the noise runs straight from one to the other, held beyond them.
    std::vector<double> noise(count);
    for (std::size_t k = 0; k < at.size(); ++k) {
        const std::size_t from = k == 0 ? 0 : at[k];
        const std::size_t to = k + 1 < at.size() ? at[k + 1] : count;
        for (std::size_t i = from; i < to; ++i) {
            const double share =
                k + 1 < at.size() && i >= at[k]
                    ? static_cast<double>(i - at[k]) / static_cast<double>(at[k + 1] - at[k])
                    : 0.0;
            noise[i] = k + 1 < at.size() ? estimates[k] + share * (estimates[k + 1] - estimates[k])
                                         : estimates[k];
        }
    }
    return {count, 1, std::move(noise)};
}

}  // namespace

NoiseProfile EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                           int window, std::span<const std::uint8_t> inPeak,
                           std::span<const double> times) {
    if (method == kTrelmoNoiseLocalMad) {
        return LocalNoise(intensities, times, window, inPeak);
    }
    const std::size_t count = intensities.size();
    const std::size_t block =
        window > 0 ? static_cast<std::size_t>(window) : std::max<std::size_t>(count, 1);
    std::vector<double> blockNoise;
    for (std::size_t first = 0; first < count;) {
        std::size_t last = std::min(count, first + block);
        if (count - last < (block + 1) / 2) {
            last = count;  // too short a remainder to estimate on its own
        }
        blockNoise.push_back(NoiseOfBlock(intensities, first, last, method, inPeak));
        first = last;
    }
    if (blockNoise.empty()) {
        blockNoise.push_back(0.0);
    }
    return {count, block, std::move(blockNoise)};
}

}  // namespace hostkit::trelmo
