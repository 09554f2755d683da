#include "NoiseEstimate.h"

#include "ScratchArray.h"
#include "WindowMinima.h"
#include "WindowSelection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// Fewer differences off the peaks say too little: the block's every difference is taken then.
constexpr std::size_t kLeastDifferences = 32;

// An even sample reads the deviation to well under a percent, at a fixed cost.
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

// At least this many scans (noise.window 0) and kWindowMinutes either side: densely sampled
// fragment scans read a stretch wide enough to hold the spikes they are made of.
constexpr std::size_t kLocalScans = 32;
constexpr double kWindowMinutes = 0.25;
// Estimates a quarter of a window apart: a scan's noise comes from well within a minute of it.
constexpr std::size_t kEstimatesPerWindow = 4;
// The 80th percentile of |normal| in deviations. On even noise it reads what the median does; in
// sparse spikes (fragment scans' base peak), half of whose scans lie quiet, it sees the spikes.
constexpr double kEightiethToSigma = 1.2816;
// On a peak: the eroded trace kRaisedDeviations above its lowest within half a window. A spike of
// a few scans erodes away and stays noise; an elution does not.
constexpr double kErosionMinutes = 0.02;
constexpr double kRaisedDeviations = 4.0;
// With fewer than this share of a window's differences off the peaks, all of them are taken.
constexpr std::size_t kLeastShareOffPeaks = 4;  // one in four

// The second difference at scan i (1 <= i < size - 1): a straight line gives 0.
double SecondDifference(std::span<const double> y, std::size_t i) {
    return y[i - 1] - 2.0 * y[i] + y[i + 1];
}

// Second differences centre on 0 (but where the trace bends, a little): magnitudes are deviations.
double SigmaOfMagnitudes(std::vector<double>& magnitudes) {
    const auto eightieth =
        magnitudes.begin() + static_cast<std::ptrdiff_t>(magnitudes.size() * 4 / 5);
    std::nth_element(magnitudes.begin(), eightieth, magnitudes.end());
    if (*eightieth > 0.0) {
        return *eightieth / kEightiethToSigma / std::sqrt(6.0);
    }
    // Mostly equal values: their spread is all the noise there is to see.
    double squares = 0.0;
    for (const double m : magnitudes) {
        squares += m * m;
    }
    return std::sqrt(squares / static_cast<double>(magnitudes.size()) / 6.0);
}

// Every `step`-th scan, or with times the first of each stretch of a power of two of minutes near
// `step` scans (at least `leastMinutes`): a part of a trace has its estimates where the whole has.
std::vector<std::size_t> EstimateScans(std::span<const double> times, std::size_t count,
                                       std::size_t step, double leastMinutes) {
    std::vector<std::size_t> scans;
    if (times.size() != count || count < 2) {
        for (std::size_t at = 0; at < count; at += step) {
            scans.push_back(at);
        }
        return scans;
    }
    // Rounded to a power of two, the stretch is decided by a sample as well as by all intervals.
    constexpr std::size_t kSampledIntervals = 1024;
    const std::size_t stride = (count - 1 + kSampledIntervals - 1) / kSampledIntervals;
    std::vector<double> intervals;
    intervals.reserve(kSampledIntervals);
    for (std::size_t i = 1; i < count; i += stride) {
        intervals.push_back(times[i] - times[i - 1]);
    }
    const double interval = Median(intervals);
    const double stretch = std::exp2(
        std::round(std::log2(std::max(static_cast<double>(step) * interval, leastMinutes))));
    // A power of two: times its inverse is exactly divided by it, at a fraction of the cost. The
    // times rise, so a scan starts a stretch where it reaches the next whole one; only there is
    // it rounded down, which without the newer instructions takes several.
    const double perStretch = 1.0 / stretch;
    scans.push_back(0);
    double before = std::floor(times[0] * perStretch);
    for (std::size_t i = 1; i < count; ++i) {
        const double stretches = times[i] * perStretch;
        if (stretches >= before + 1.0) {
            scans.push_back(i);
            before = std::floor(stretches);
        }
    }
    return scans;
}

// The scans [first, last] within `reach` scans of each of `at` (rising), and within `minutes` of
// it where times are known, clipped to the scans with a neighbour on both sides.
struct ScanRange {
    std::size_t first;
    std::size_t last;
};

std::vector<ScanRange> RangesAround(std::span<const double> times, std::size_t count,
                                    std::span<const std::size_t> at, std::size_t reach,
                                    double minutes) {
    std::vector<ScanRange> ranges;
    ranges.reserve(at.size());
    const bool timed = times.size() == count;
    // The first and last scans within the minutes rise with the scan: followed along, not
    // searched for from each scan again.
    std::size_t earliest = 1;
    std::size_t latest = 1;
    for (const std::size_t scan : at) {
        ScanRange range{std::max<std::size_t>(1, scan > reach ? scan - reach : 0),
                        std::min(count - 2, scan + reach)};
        if (timed) {
            while (earliest < scan && times[scan] - times[earliest] > minutes) {
                ++earliest;
            }
            while (latest + 2 < count && times[latest + 1] - times[scan] <= minutes) {
                ++latest;
            }
            range = {std::min(range.first, earliest), std::max(range.last, latest)};
        }
        ranges.push_back(range);
    }
    return ranges;
}

// How many scans of a window are flagged, kept from the window before: only the scans that leave
// and enter are read, where a running count over the whole trace would be one more array as long.
class FlaggedInWindow {
  public:
    explicit FlaggedInWindow(std::span<const std::uint8_t> flags) : flags_(flags) {}

    std::size_t Count(std::size_t first, std::size_t last) {
        const std::size_t end = last + 1;
        // Grown before it is shrunk, so the window counted never runs backwards.
        for (; end_ < end; ++end_) {
            count_ += flags_[end_];
        }
        for (; first_ > first; --first_) {
            count_ += flags_[first_ - 1];
        }
        for (; first_ < first; ++first_) {
            count_ -= flags_[first_];
        }
        for (; end_ > end; --end_) {
            count_ -= flags_[end_ - 1];
        }
        return count_;
    }

  private:
    std::span<const std::uint8_t> flags_;
    std::size_t first_ = 0;  // the window counted, [first_, end_)
    std::size_t end_ = 0;
    std::size_t count_ = 0;
};

class LocalNoiseEstimate {
  public:
    LocalNoiseEstimate(std::span<const double> y, std::span<const double> times,
                       std::size_t windowScans)
        : y_(y),
          times_(times),
          reach_(std::max<std::size_t>(1, windowScans / 2)),
          at_(EstimateScans(times, y.size(),
                            std::max<std::size_t>(1, windowScans / kEstimatesPerWindow),
                            2.0 * kWindowMinutes / kEstimatesPerWindow)),
          magnitudes_(y.size(), ScratchArray<double>::Overwritten{}) {
        magnitudes_[0] = 0.0;  // no neighbour on one side: never read, but not left unset
        magnitudes_[y.size() - 1] = 0.0;
        for (std::size_t i = 1; i + 1 < y.size(); ++i) {
            magnitudes_[i] = std::abs(SecondDifference(y, i));
        }
        ranges_ = RangesAround(times_, y_.size(), at_, reach_, kWindowMinutes);
    }

    // First from every difference, then from those off the peaks that estimate shows.
    ScratchArray<double> Noise() const {
        const std::size_t count = y_.size();
        const std::vector<double> first = Estimates({}, {});
        ScratchArray<std::uint8_t> onPeak(count);
        MarkPeaks(first, onPeak.span());
        ScratchArray<double> noise(count, ScratchArray<double>::Overwritten{});
        Interpolate(Estimates(onPeak.span(), first), noise.span());
        return noise;
    }

  private:
    // `onPeak` and `before` (the estimates from every difference) are both given, or neither:
    // with them, a window with no scan on the peaks, or few off them, keeps its first estimate.
    std::vector<double> Estimates(std::span<const std::uint8_t> onPeak,
                                  std::span<const double> before) const {
        const std::size_t count = y_.size();
        // Scans off the peaks with both neighbours.
        ScratchArray<std::uint8_t> off(onPeak.empty() ? 0 : count);
        if (!onPeak.empty()) {
            for (std::size_t i = 1; i + 1 < count; ++i) {
                off[i] =
                    static_cast<std::uint8_t>((onPeak[i - 1] | onPeak[i] | onPeak[i + 1]) == 0);
            }
        }
        FlaggedInWindow offInWindow(off.span());
        std::vector<double> estimates(at_.size());
        WindowSelection selection(magnitudes_.span(), off.span());
        for (std::size_t k = 0; k < at_.size(); ++k) {
            const ScanRange range = ranges_[k];
            const std::size_t scans = range.last - range.first + 1;
            std::size_t counted = scans;
            if (!onPeak.empty()) {
                counted = offInWindow.Count(range.first, range.last);
                if (counted == scans || counted * kLeastShareOffPeaks < scans) {
                    estimates[k] = before[k];
                    continue;
                }
            }
            const double eightieth =
                selection.KthSmallest(range.first, range.last, counted * 4 / 5);
            if (eightieth > 0.0) {
                estimates[k] = eightieth / kEightiethToSigma / std::sqrt(6.0);
            } else {
                const std::span<const double> kept = selection.Kept(range.first, range.last);
                std::vector<double> magnitudes(kept.begin(), kept.end());
                estimates[k] = SigmaOfMagnitudes(magnitudes);
            }
        }
        return estimates;
    }

    // Each scan's lowest value within kErosionMinutes (itself without times).
    void Erode(std::span<double> eroded) const {
        const std::size_t count = y_.size();
        if (times_.size() != count) {
            std::copy(y_.begin(), y_.end(), eroded.begin());
            return;
        }
        // The scans within reach of each: from `first[i]` to `last[i]`, both rising with i.
        const auto lastWithin = [&](std::size_t i, std::size_t last) {
            while (last + 1 < count && times_[last + 1] - times_[i] <= kErosionMinutes) {
                ++last;
            }
            return last;
        };
        const auto firstWithin = [&](std::size_t i, std::size_t first) {
            while (times_[i] - times_[first] > kErosionMinutes) {
                ++first;
            }
            return first;
        };
        // Blocks as long as the longest of a sample of windows: a longer one is read value by
        // value.
        constexpr std::size_t kSampledWindows = 1024;
        const std::size_t stride = (count + kSampledWindows - 1) / kSampledWindows;
        std::size_t longest = 1;
        for (std::size_t i = 0; i < count; i += stride) {
            longest = std::max(longest, lastWithin(i, i) - firstWithin(i, i > 64 ? i - 64 : 0) + 1);
        }
        WindowMinima minima(y_, longest);
        for (std::size_t i = 0, first = 0, last = 0; i < count; ++i) {
            last = lastWithin(i, std::max(last, i));
            first = firstWithin(i, first);
            eroded[i] = minima.Least(first, last);
        }
    }

    // Against the noise between the estimates, taken scan by scan rather than as an array as long
    // as the trace, whose pages a first search would fault in.
    void MarkPeaks(std::span<const double> estimates, std::span<std::uint8_t> onPeak) const {
        const std::size_t count = y_.size();
        ScratchArray<double> eroded(count, ScratchArray<double>::Overwritten{});
        Erode(eroded.span());
        // Against the lowest eroded value within reach_ of each scan.
        WindowMinima minima(eroded.span(), 2 * reach_ + 1);
        for (std::size_t i = 0, k = 0; i < count; ++i) {
            while (k + 1 < at_.size() && i >= at_[k + 1]) {
                ++k;
            }
            const double floor =
                minima.Least(i > reach_ ? i - reach_ : 0, std::min(count - 1, i + reach_));
            onPeak[i] = static_cast<std::uint8_t>(eroded[i] - floor >
                                                  kRaisedDeviations * NoiseAt(estimates, k, i));
        }
    }

    // Between two estimates the noise runs straight from one to the other, held beyond them.
    void Interpolate(std::span<const double> estimates, std::span<double> noise) const {
        const std::size_t count = y_.size();
        for (std::size_t k = 0; k < at_.size(); ++k) {
            const std::size_t from = k == 0 ? 0 : at_[k];
            const std::size_t to = k + 1 < at_.size() ? at_[k + 1] : count;
            for (std::size_t i = from; i < to; ++i) {
                noise[i] = NoiseAt(estimates, k, i);
            }
        }
    }

    // The noise at scan i, from the k-th estimate on (or before the first).
    double NoiseAt(std::span<const double> estimates, std::size_t k, std::size_t i) const {
        if (k + 1 < at_.size() && i >= at_[k]) {
            const double share =
                static_cast<double>(i - at_[k]) / static_cast<double>(at_[k + 1] - at_[k]);
            return estimates[k] + share * (estimates[k + 1] - estimates[k]);
        }
        return estimates[k];
    }

    std::span<const double> y_;
    std::span<const double> times_;
    std::size_t reach_;
    std::vector<std::size_t> at_;
    std::vector<ScanRange> ranges_;  // each estimate's window
    ScratchArray<double> magnitudes_;
};

NoiseProfile LocalNoise(std::span<const double> y, std::span<const double> times, int window) {
    const std::size_t count = y.size();
    if (count < 3) {
        return {count, 1, {0.0}};
    }
    const std::size_t scans = window > 0 ? static_cast<std::size_t>(window) : kLocalScans;
    return {count, LocalNoiseEstimate(y, times, scans).Noise()};
}

}  // namespace

NoiseProfile EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                           int window, std::span<const std::uint8_t> inPeak,
                           std::span<const double> times) {
    if (method == kTrelmoNoiseLocalMad) {
        return LocalNoise(intensities, times, window);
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
