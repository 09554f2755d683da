#include "ApexCandidates.h"

#include <algorithm>

namespace hostkit::trelmo {
namespace {

// For every scan, the index of the lowest point between it and the nearest strictly higher point
// before it (or the start). One pass with a stack of ever higher points towards its bottom, each
// entry carrying its own value and the lowest point it covers, so a pop needs no lookups.
template <class Order>
std::vector<std::size_t> LowestTowardsHigher(std::span<const double> y, Order order) {
    struct Entry {
        double value;
        double lowValue;
        std::size_t lowIndex;
    };
    const std::size_t count = y.size();
    std::vector<std::size_t> lowest(count);
    std::vector<Entry> stack;  // grows as deep as the trace needs, rarely far
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = order(step);
        const double value = y[i];
        Entry entry{value, value, i};
        while (!stack.empty() && stack.back().value <= value) {
            if (stack.back().lowValue < entry.lowValue) {
                entry.lowValue = stack.back().lowValue;
                entry.lowIndex = stack.back().lowIndex;
            }
            stack.pop_back();
        }
        lowest[i] = entry.lowIndex;
        stack.push_back(entry);
    }
    return lowest;
}

// The points where the trace turns, in order: both ends, each maximum and each minimum (a flat
// run counts once, at its middle). Every base lies on one of them, so the stack passes need look at
// nothing else; on a smoothed noisy trace that is about a third of the scans.
struct TurningPoints {
    std::vector<std::size_t> index;
    std::vector<double> value;
    std::vector<std::size_t> maxima;  // positions in `index` of the interior maxima
};

TurningPoints FindTurningPoints(std::span<const double> y) {
    TurningPoints points;
    points.index.reserve(y.size());  // address space only: pages come as points are added
    points.value.reserve(y.size());
    const auto add = [&](std::size_t i) {
        points.index.push_back(i);
        points.value.push_back(y[i]);
    };
    add(0);
    int direction = 0;  // +1 rising, -1 falling, 0 flat so far
    std::size_t runStart = 0;
    for (std::size_t i = 1; i < y.size(); ++i) {
        if (y[i] == y[i - 1]) {
            continue;
        }
        const int now = y[i] > y[i - 1] ? 1 : -1;
        if (now != direction) {
            if (direction == 1) {
                points.maxima.push_back(points.index.size());
            }
            if (direction != 0) {
                add(runStart + (i - 1 - runStart) / 2);
            }
            direction = now;
        }
        runStart = i;
    }
    add(y.size() - 1);
    return points;
}

}  // namespace

std::vector<ApexCandidate> FindApexCandidates(std::span<const double> smoothed) {
    std::vector<ApexCandidate> candidates;
    if (smoothed.size() < 3) {
        return candidates;
    }
    const TurningPoints points = FindTurningPoints(smoothed);
    const std::size_t count = points.index.size();
    const auto left = LowestTowardsHigher(points.value, [](std::size_t step) { return step; });
    const auto right =
        LowestTowardsHigher(points.value, [count](std::size_t step) { return count - 1 - step; });
    candidates.reserve(points.maxima.size());
    for (const std::size_t k : points.maxima) {
        const std::size_t apex = points.index[k];
        const std::size_t leftBase = points.index[left[k]];
        const std::size_t rightBase = points.index[right[k]];
        const double base = std::max(smoothed[leftBase], smoothed[rightBase]);
        candidates.push_back({apex, leftBase, rightBase, smoothed[apex] - base});
    }
    return candidates;
}

}  // namespace hostkit::trelmo
