#include "WindowSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace hostkit::trelmo {
namespace {

double SortedKth(std::vector<double> values, std::size_t k) {
    std::sort(values.begin(), values.end());
    return values[k];
}

struct SelectionCase {
    const char* name;
    std::vector<double> values;
    std::size_t k;
    double guess;
};

// `count` values in [1, 1.1), repeating every seventh: a band of that many, with ties.
std::vector<double> Crowded(std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(1.0 + 0.1 * static_cast<double>((i * 5) % 7) / 7.0);
    }
    return values;
}

// The band around the guess is [0.8, 1.25) times it: values on its edges, a k-th just outside it
// on either side, and ties across it must all give the k-th of the sorted values.
const SelectionCase kSelectionCases[] = {
    {"no guess", {5, 1, 4, 2, 3}, 3, 0.0},
    {"k-th inside the band", {5, 1, 4, 2, 3}, 3, 4.0},
    {"k-th on the band's lower edge", {5, 1, 4, 2, 3}, 3, 5.0},
    {"k-th just above the band", {5, 1, 4, 2, 3}, 3, 3.0},
    {"k-th below the band", {5, 1, 4, 2, 3}, 1, 4.0},
    {"k-th on the band's upper edge, which is outside", {1, 2, 3, 4, 5}, 4, 4.0},
    {"every value in the band", {1.0, 1.1, 0.9, 1.2, 0.95}, 2, 1.0},
    {"no value in the band", {1, 2, 30, 40, 50}, 2, 10.0},
    {"ties around the k-th", {2, 2, 2, 1, 2, 3, 2}, 5, 2.0},
    {"ties below the band", {1, 1, 1, 1, 4, 5}, 3, 4.5},
    {"the smallest", {7, 3, 9, 3.5}, 0, 3.2},
    {"the largest", {7, 3, 9, 8.5}, 3, 8.0},
    {"a single value", {6}, 0, 6.0},
    {"zeros", {0, 0, 0, 0, 1}, 3, 0.5},
    // A few values in the band are ranked by counting, more by ordering them: both sides.
    {"a band of 48 values with ties", Crowded(48), 30, 1.05},
    {"a band of 49 values with ties", Crowded(49), 30, 1.05},
    {"a band of 120 values with ties, the first", Crowded(120), 0, 1.05},
    {"a band of 120 values with ties, the last", Crowded(120), 119, 1.05},
};

TEST(WindowSelection, GivesTheKthOfTheSortedValuesWhereverTheGuessLies) {
    WindowSelection selection;
    for (const SelectionCase& c : kSelectionCases) {
        EXPECT_EQ(selection.KthSmallest(c.values, c.k, c.guess), SortedKth(c.values, c.k))
            << c.name;
    }
}

// As the local noise uses it: windows of second-difference magnitudes a quarter of a width apart,
// each guessing from the last, over noise whose level jumps tenfold and back, so that guesses
// land inside, below and above the next window's band.
TEST(WindowSelection, FollowsSlidingWindowsOverNoiseThatJumps) {
    std::mt19937 engine(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> magnitudes(6000);
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        const double level = (i / 700) % 2 == 0 ? 1.0 : 10.0;
        magnitudes[i] = std::abs(level * normal(engine));
    }
    WindowSelection selection;
    double guess = 0.0;
    for (const std::size_t width : {std::size_t{33}, std::size_t{151}}) {
        for (std::size_t first = 0; first + width <= magnitudes.size(); first += width / 4) {
            const std::vector<double> window(
                magnitudes.begin() + static_cast<std::ptrdiff_t>(first),
                magnitudes.begin() + static_cast<std::ptrdiff_t>(first + width));
            const std::size_t k = width * 4 / 5;
            const double kth = selection.KthSmallest(window, k, guess);
            ASSERT_EQ(kth, SortedKth(window, k)) << "window of " << width << " from " << first;
            guess = kth;
        }
    }
}

}  // namespace
}  // namespace hostkit::trelmo
