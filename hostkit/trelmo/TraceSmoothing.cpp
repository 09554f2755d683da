#include "TraceSmoothing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace hostkit::trelmo {
namespace {

std::size_t HalfWidthAt(std::size_t index, std::size_t count, std::size_t halfWidth) {
    return std::min({halfWidth, index, count - 1 - index});
}

// Calls filter(i, m) for every scan with the half width m its window has there: the full one in
// the interior, shrunk near the ends. The interior loop has no end tests, which keeps it fast.
template <class Filter>
std::vector<double> Windowed(std::size_t count, std::size_t halfWidth, Filter filter) {
    std::vector<double> out(count);
    const std::size_t interiorEnd = count > halfWidth ? count - halfWidth : 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == halfWidth && i < interiorEnd) {
            for (; i < interiorEnd; ++i) {
                out[i] = filter(i, halfWidth);
            }
            if (i == count) {
                break;
            }
        }
        out[i] = filter(i, HalfWidthAt(i, count, halfWidth));
    }
    return out;
}

std::vector<double> MovingAverage(std::span<const double> y, std::size_t halfWidth) {
    std::vector<double> prefix(y.size() + 1, 0.0);
    for (std::size_t i = 0; i < y.size(); ++i) {
        prefix[i + 1] = prefix[i] + y[i];
    }
    return Windowed(y.size(), halfWidth, [&](std::size_t i, std::size_t m) {
        return (prefix[i + m + 1] - prefix[i - m]) / static_cast<double>(2 * m + 1);
    });
}

// Quadratic (and cubic) least-squares weights of a centred window of 2m + 1 points.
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

// The full window over whole blocks of the interior, one weight at a time: loops of a fixed length
// over contiguous arrays, which the compiler turns into vector code. Returns where the blocks end.
std::size_t SavitzkyGolayBlocks(std::span<const double> y, std::size_t halfWidth,
                                const std::vector<double>& weights, std::vector<double>& out) {
    constexpr std::size_t kBlock = 256;
    std::array<double, kBlock> sum{};
    std::array<double, kBlock> low{};
    std::array<double, kBlock> high{};
    const std::size_t width = 2 * halfWidth + 1;
    std::size_t first = halfWidth;
    for (; first + kBlock + halfWidth <= y.size(); first += kBlock) {
        const double* window = y.data() + (first - halfWidth);
        for (std::size_t k = 0; k < kBlock; ++k) {
            sum[k] = weights[0] * window[k];
            low[k] = window[k];
            high[k] = window[k];
        }
        for (std::size_t j = 1; j < width; ++j) {
            const double weight = weights[j];
            const double* tap = window + j;
            for (std::size_t k = 0; k < kBlock; ++k) {
                const double value = tap[k];  // by value: a chosen reference would not vectorise
                sum[k] += weight * value;
                low[k] = value < low[k] ? value : low[k];
                high[k] = value > high[k] ? value : high[k];
            }
        }
        for (std::size_t k = 0; k < kBlock; ++k) {
            const double value = sum[k] < low[k] ? low[k] : sum[k];
            out[first + k] = value > high[k] ? high[k] : value;
        }
    }
    return first;
}

std::vector<double> SavitzkyGolay(std::span<const double> y, std::size_t halfWidth) {
    std::vector<std::vector<double>> weightsByHalfWidth(halfWidth + 1);
    for (std::size_t m = 2; m <= halfWidth; ++m) {
        weightsByHalfWidth[m] = SavitzkyGolayWeights(m);
    }
    std::vector<double> out(y.size());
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
    return out;
}

}  // namespace

double SmoothingNoiseGain(TrelmoSmoothing method, int width) {
    const std::size_t halfWidth = width > 1 ? static_cast<std::size_t>(width / 2) : 0;
    if (halfWidth == 0 || method == kTrelmoSmoothNone) {
        return 1.0;
    }
    if (method == kTrelmoSmoothMovingAverage) {
        return 1.0 / std::sqrt(static_cast<double>(2 * halfWidth + 1));
    }
    if (halfWidth < 2) {
        return 1.0;
    }
    double squares = 0.0;
    for (double w : SavitzkyGolayWeights(halfWidth)) {
        squares += w * w;
    }
    return std::sqrt(squares);
}

std::vector<double> SmoothTrace(std::span<const double> intensities, TrelmoSmoothing method,
                                int width) {
    const std::size_t halfWidth = width > 1 ? static_cast<std::size_t>(width / 2) : 0;
    if (intensities.empty() || halfWidth == 0 || method == kTrelmoSmoothNone) {
        return {intensities.begin(), intensities.end()};
    }
    if (method == kTrelmoSmoothMovingAverage) {
        return MovingAverage(intensities, halfWidth);
    }
    return SavitzkyGolay(intensities, halfWidth);
}

}  // namespace hostkit::trelmo
