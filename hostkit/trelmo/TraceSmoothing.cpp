#include "TraceSmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace hostkit::trelmo {
namespace {

std::size_t HalfWidthAt(std::size_t index, std::size_t count, std::size_t halfWidth) {
    return std::min({halfWidth, index, count - 1 - index});
}

std::vector<double> MovingAverage(std::span<const double> y, std::size_t halfWidth) {
    std::vector<double> prefix(y.size() + 1, 0.0);
    for (std::size_t i = 0; i < y.size(); ++i) {
        prefix[i + 1] = prefix[i] + y[i];
    }
    std::vector<double> smoothed(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const std::size_t m = HalfWidthAt(i, y.size(), halfWidth);
        smoothed[i] = (prefix[i + m + 1] - prefix[i - m]) / static_cast<double>(2 * m + 1);
    }
    return smoothed;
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
double WithinRawRange(std::span<const double> y, std::size_t i, std::size_t m, double value) {
    const auto [low, high] =
        std::minmax_element(y.begin() + static_cast<std::ptrdiff_t>(i - m),
                            y.begin() + static_cast<std::ptrdiff_t>(i + m + 1));
    return std::clamp(value, *low, *high);
}

std::vector<double> SavitzkyGolay(std::span<const double> y, std::size_t halfWidth) {
    std::vector<std::vector<double>> weightsByHalfWidth(halfWidth + 1);
    for (std::size_t m = 2; m <= halfWidth; ++m) {
        weightsByHalfWidth[m] = SavitzkyGolayWeights(m);
    }
    std::vector<double> smoothed(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const std::size_t m = HalfWidthAt(i, y.size(), halfWidth);
        if (m < 2) {
            smoothed[i] = y[i];  // a parabola through three points is the points themselves
            continue;
        }
        const std::vector<double>& weights = weightsByHalfWidth[m];
        double sum = 0.0;
        for (std::size_t j = 0; j <= 2 * m; ++j) {
            sum += weights[j] * y[i - m + j];
        }
        smoothed[i] = WithinRawRange(y, i, m, sum);
    }
    return smoothed;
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
