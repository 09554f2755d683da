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

}  // namespace

NoiseProfile EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                           int window, std::span<const std::uint8_t> inPeak) {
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
