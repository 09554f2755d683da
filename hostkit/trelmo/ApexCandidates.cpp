#include "ApexCandidates.h"

#include <algorithm>

namespace hostkit::trelmo {
namespace {

// For every scan, the index of the lowest point between it and the nearest strictly higher point
// before it (or the start). One pass with a stack of ever lower points, each remembering the lowest
// point it covered.
template <class Order>
std::vector<std::size_t> LowestTowardsHigher(std::span<const double> y, Order order) {
    const std::size_t count = y.size();
    std::vector<std::size_t> lowest(count);
    std::vector<std::size_t> stack;
    stack.reserve(count);
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = order(step);
        std::size_t low = i;
        while (!stack.empty() && y[stack.back()] <= y[i]) {
            if (y[lowest[stack.back()]] < y[low]) {
                low = lowest[stack.back()];
            }
            stack.pop_back();
        }
        lowest[i] = low;
        stack.push_back(i);
    }
    return lowest;
}

// The scans of the plateau that starts at `first`, and whether the trace falls after it.
struct Plateau {
    std::size_t last = 0;
    bool fallsAfter = false;
};

Plateau PlateauFrom(std::span<const double> y, std::size_t first) {
    std::size_t last = first;
    while (last + 1 < y.size() && y[last + 1] == y[first]) {
        ++last;
    }
    return {last, last + 1 < y.size() && y[last + 1] < y[first]};
}

}  // namespace

std::vector<ApexCandidate> FindApexCandidates(std::span<const double> smoothed) {
    const std::size_t count = smoothed.size();
    std::vector<ApexCandidate> candidates;
    if (count < 3) {
        return candidates;
    }
    const auto left = LowestTowardsHigher(smoothed, [](std::size_t step) { return step; });
    const auto right =
        LowestTowardsHigher(smoothed, [count](std::size_t step) { return count - 1 - step; });
    for (std::size_t i = 1; i + 1 < count; ++i) {
        if (!(smoothed[i] > smoothed[i - 1])) {
            continue;
        }
        const Plateau plateau = PlateauFrom(smoothed, i);
        if (plateau.fallsAfter) {
            const std::size_t apex = i + (plateau.last - i) / 2;
            const std::size_t leftBase = left[i];
            const std::size_t rightBase = right[plateau.last];
            const double base = std::max(smoothed[leftBase], smoothed[rightBase]);
            candidates.push_back({apex, leftBase, rightBase, smoothed[apex] - base});
        }
        i = plateau.last;
    }
    return candidates;
}

}  // namespace hostkit::trelmo
