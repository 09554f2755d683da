#include "TraceSmoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "ScratchArray.h"

namespace hostkit::trelmo {
namespace {

std::size_t HalfWidthAt(std::size_t index, std::size_t count, std::size_t halfWidth) {
    return std::min({halfWidth, index, count - 1 - index});
}

void MovingAverage(std::span<const double> y, std::size_t halfWidth, std::span<double> out) {
    const std::size_t count = y.size();
    ScratchArray<double> prefix(count + 1);
    for (std::size_t i = 0; i < count; ++i) {
        prefix[i + 1] = prefix[i] + y[i];
    }
    const auto average = [&](std::size_t i, std::size_t m) {
        return (prefix[i + m + 1] - prefix[i - m]) / static_cast<double>(2 * m + 1);
    };
    // The interior as one plain loop over the prefix sums, which becomes vector code.
    const double share = 1.0 / static_cast<double>(2 * halfWidth + 1);
    for (std::size_t i = halfWidth; i + halfWidth < count; ++i) {
        out[i] = (prefix[i + halfWidth + 1] - prefix[i - halfWidth]) * share;
    }
    for (std::size_t i = 0; i < std::min(halfWidth, count); ++i) {
        out[i] = average(i, HalfWidthAt(i, count, halfWidth));
        out[count - 1 - i] = average(count - 1 - i, HalfWidthAt(count - 1 - i, count, halfWidth));
    }
}

}  // namespace

std::vector<double> SavitzkyGolayWeights(std::size_t m) {
    const double mm = static_cast<double>(m);
    const double norm = (2 * mm - 1) * (2 * mm + 1) * (2 * mm + 3);
    std::vector<double> weights(2 * m + 1);
    for (std::size_t j = 0; j <= 2 * m; ++j) {
        const double k = static_cast<double>(j) - mm;
        weights[j] = 3.0 * (3 * mm * mm + 3 * mm - 1 - 5 * k * k) / norm;
    }
    return weights;
}

namespace {

// The filter's negative side weights dig dips beside a tall narrow peak, below every raw point
// under the window; on a quiet baseline such a dip would pass for a valley, and the baseline's
// recovery from it for a peak. Held within the raw points' range, the filter keeps its heights.
double WithinRawRange(const double* window, std::size_t width, double value) {
    double low = window[0];
    double high = window[0];
    for (std::size_t j = 1; j < width; ++j) {
        low = std::min(low, window[j]);
        high = std::max(high, window[j]);
    }
    return std::clamp(value, low, high);
}

// The full window over whole blocks of the interior. With the width a constant the taps unroll and
// the loop over a block's scans becomes vector code; the block is gathered in a local array, which
// nothing else can alias. Returns where the blocks end.
template <std::size_t HalfWidth>
std::size_t SavitzkyGolayBlocksOf(std::span<const double> y, const std::vector<double>& weights,
                                  std::span<double> out) {
    constexpr std::size_t kBlock = 256;
    constexpr std::size_t kWidth = 2 * HalfWidth + 1;
    std::array<double, kWidth> w{};
    std::copy(weights.begin(), weights.end(), w.begin());
    std::array<double, kBlock> result{};
    std::size_t first = HalfWidth;
    for (; first + kBlock + HalfWidth <= y.size(); first += kBlock) {
        const double* window = y.data() + (first - HalfWidth);
        for (std::size_t k = 0; k < kBlock; ++k) {
            double sum = 0.0;
            double low = window[k];
            double high = window[k];
#pragma GCC unroll 16
            for (std::size_t j = 0; j < kWidth; ++j) {
                const double value = window[k + j];  // by value: a chosen reference would not
                sum += w[j] * value;                 // vectorise
                low = value < low ? value : low;
                high = value > high ? value : high;
            }
            const double raised = sum < low ? low : sum;
            result[k] = raised > high ? high : raised;
        }
        std::copy(result.begin(), result.end(), out.begin() + static_cast<std::ptrdiff_t>(first));
    }
    return first;
}

// Widths other than the common ones take the scan-by-scan path (return value: no blocks done).
std::size_t SavitzkyGolayBlocks(std::span<const double> y, std::size_t halfWidth,
                                const std::vector<double>& weights, std::span<double> out) {
    switch (halfWidth) {
        case 2:
            return SavitzkyGolayBlocksOf<2>(y, weights, out);
        case 3:
            return SavitzkyGolayBlocksOf<3>(y, weights, out);
        case 4:
            return SavitzkyGolayBlocksOf<4>(y, weights, out);
        case 5:
            return SavitzkyGolayBlocksOf<5>(y, weights, out);
        case 6:
            return SavitzkyGolayBlocksOf<6>(y, weights, out);
        case 7:
            return SavitzkyGolayBlocksOf<7>(y, weights, out);
        default:
            return halfWidth;
    }
}

void SavitzkyGolay(std::span<const double> y, std::size_t halfWidth, std::span<double> out) {
    std::vector<std::vector<double>> weightsByHalfWidth(halfWidth + 1);
    for (std::size_t m = 2; m <= halfWidth; ++m) {
        weightsByHalfWidth[m] = SavitzkyGolayWeights(m);
    }
    const auto atEnds = [&](std::size_t i) {
        const std::size_t m = HalfWidthAt(i, y.size(), halfWidth);
        if (m < 2) {
            return y[i];  // a parabola through three points is the points themselves
        }
        const double* weights = weightsByHalfWidth[m].data();
        const double* window = y.data() + (i - m);
        double sum = 0.0;
        for (std::size_t j = 0; j <= 2 * m; ++j) {
            sum += weights[j] * window[j];
        }
        return WithinRawRange(window, 2 * m + 1, sum);
    };
    const std::size_t blocksEnd =
        y.size() > 2 * halfWidth
            ? SavitzkyGolayBlocks(y, halfWidth, weightsByHalfWidth[halfWidth], out)
            : 0;
    for (std::size_t i = 0; i < std::min(halfWidth, y.size()); ++i) {
        out[i] = atEnds(i);
    }
    for (std::size_t i = std::max(blocksEnd, halfWidth); i < y.size(); ++i) {
        out[i] = atEnds(i);
    }
}

}  // namespace

void SmoothTraceInto(std::span<const double> intensities, TrelmoSmoothing method, int width,
                     std::span<double> smoothed) {
    const std::size_t halfWidth = width > 1 ? static_cast<std::size_t>(width / 2) : 0;
    if (intensities.empty() || halfWidth == 0 || method == kTrelmoSmoothNone) {
        std::copy(intensities.begin(), intensities.end(), smoothed.begin());
    } else if (method == kTrelmoSmoothMovingAverage) {
        MovingAverage(intensities, halfWidth, smoothed);
    } else {
        SavitzkyGolay(intensities, halfWidth, smoothed);
    }
}

std::vector<double> SmoothTrace(std::span<const double> intensities, TrelmoSmoothing method,
                                int width) {
    std::vector<double> smoothed(intensities.size());
    SmoothTraceInto(intensities, method, width, smoothed);
    return smoothed;
}

}  // namespace hostkit::trelmo
