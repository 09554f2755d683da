#include "PeakBounds.h"

#include <algorithm>
#include <cmath>

namespace hostkit::trelmo {
namespace {

// Walks from the apex by `step` (+1 or -1) to where the trace reaches `level`, stopping at `base`.
double DistanceToLevel(std::span<const double> y, std::size_t apex, std::size_t base, int step,
                       double level) {
    std::size_t inner = apex;
    while (inner != base) {
        const std::size_t outer = step > 0 ? inner + 1 : inner - 1;
        if (y[outer] <= level) {
            const double fraction = (y[inner] - level) / (y[inner] - y[outer]);
            const double innerDistance =
                step > 0 ? static_cast<double>(inner - apex) : static_cast<double>(apex - inner);
            return innerDistance + fraction;
        }
        inner = outer;
    }
    return step > 0 ? static_cast<double>(base - apex) : static_cast<double>(apex - base);
}

std::size_t ReachInScans(double halfWidth, double maxExtent) {
    return static_cast<std::size_t>(std::ceil(std::max(1.0, halfWidth * maxExtent)));
}

// The lowest point from the apex out to the limit (by `step`), of equally low ones the nearest.
std::size_t Lowest(std::span<const double> y, std::size_t apex, std::size_t limit, int step) {
    std::size_t lowest = apex;
    for (std::size_t i = apex; i != limit;) {
        i = step > 0 ? i + 1 : i - 1;
        if (y[i] < y[lowest]) {
            lowest = i;
        }
    }
    return lowest;
}

std::size_t FirstSettled(std::span<const double> y, std::size_t apex, std::size_t lowest,
                         double tolerance, int step) {
    std::size_t i = apex;
    while (i != lowest && y[i] > y[lowest] + tolerance) {
        i = step > 0 ? i + 1 : i - 1;
    }
    return i;
}

std::size_t Bound(std::span<const double> y, std::size_t apex, std::size_t limit,
                  bool limitIsNeighbour, double settle, int step) {
    const std::size_t lowest = Lowest(y, apex, limit, step);
    return limitIsNeighbour ? lowest : FirstSettled(y, apex, lowest, settle, step);
}

}  // namespace

HalfWidths HalfProminenceWidths(std::span<const double> smoothed, const ApexCandidate& candidate) {
    const double level = smoothed[candidate.apex] - candidate.prominence / 2.0;
    return {DistanceToLevel(smoothed, candidate.apex, candidate.leftBase, -1, level),
            DistanceToLevel(smoothed, candidate.apex, candidate.rightBase, +1, level)};
}

std::vector<PeakSpan> BoundPeaks(std::span<const double> smoothed, std::span<const KeptApex> kept,
                                 double maxExtent) {
    std::vector<PeakSpan> spans;
    spans.reserve(kept.size());
    const std::size_t last = smoothed.size() - 1;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t apex = kept[k].candidate.apex;
        const std::size_t leftReach = ReachInScans(kept[k].widths.left, maxExtent);
        const std::size_t rightReach = ReachInScans(kept[k].widths.right, maxExtent);
        std::size_t leftLimit = apex > leftReach ? apex - leftReach : 0;
        std::size_t rightLimit = std::min(last, apex + rightReach);
        const bool leftNeighbour = k > 0 && kept[k - 1].candidate.apex >= leftLimit;
        const bool rightNeighbour = k + 1 < kept.size() && kept[k + 1].candidate.apex <= rightLimit;
        if (leftNeighbour) {
            leftLimit = kept[k - 1].candidate.apex;
        }
        if (rightNeighbour) {
            rightLimit = kept[k + 1].candidate.apex;
        }
        const double settle = kept[k].settle;
        spans.push_back({apex, Bound(smoothed, apex, leftLimit, leftNeighbour, settle, -1),
                         Bound(smoothed, apex, rightLimit, rightNeighbour, settle, +1)});
    }
    return spans;
}

}  // namespace hostkit::trelmo
