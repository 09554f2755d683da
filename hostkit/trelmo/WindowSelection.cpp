#include "WindowSelection.h"

#include <algorithm>

namespace hostkit::trelmo {
namespace {

// About a fifth of the values of even noise lie in this band around their 80th percentile, and
// a window a quarter of a width on mostly finds its k-th still inside it.
constexpr double kBandBelow = 0.8;
constexpr double kBandAbove = 1.25;

// Up to this many values, the k-th is found by counting, for each value, those below it and
// those not above it: no branch depends on the values, where ordering them guesses wrong at
// every other step.
constexpr std::size_t kMostCounted = 48;

double CountedNth(const double* values, std::size_t count, std::size_t k) {
    for (std::size_t i = 0; i < count; ++i) {
        const double v = values[i];
        std::size_t below = 0;
        std::size_t notAbove = 0;
        for (std::size_t j = 0; j < count; ++j) {
            below += static_cast<std::size_t>(values[j] < v);
            notAbove += static_cast<std::size_t>(values[j] <= v);
        }
        if (below <= k && k < notAbove) {
            return v;
        }
    }
    return values[k];  // not reached: some value has the k-th rank
}

double NthOf(std::vector<double>& values, std::size_t end, std::size_t k) {
    if (end <= kMostCounted) {
        return CountedNth(values.data(), end, k);
    }
    const auto kth = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), kth, values.begin() + static_cast<std::ptrdiff_t>(end));
    return *kth;
}

}  // namespace

double WindowSelection::KthSmallest(std::span<const double> values, std::size_t k, double guess) {
    if (guess > 0.0) {
        const double low = guess * kBandBelow;
        const double high = guess * kBandAbove;
        scratch_.resize(values.size());
        std::size_t below = 0;
        std::size_t inside = 0;
        for (const double v : values) {
            below += static_cast<std::size_t>(v < low);
            scratch_[inside] = v;
            inside += static_cast<std::size_t>(v >= low && v < high);
        }
        if (below <= k && k < below + inside) {
            return NthOf(scratch_, inside, k - below);
        }
    }
    scratch_.assign(values.begin(), values.end());
    return NthOf(scratch_, scratch_.size(), k);
}

}  // namespace hostkit::trelmo
