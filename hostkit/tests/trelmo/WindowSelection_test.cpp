#include "WindowSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace hostkit::trelmo {
namespace {

// The k-th of the values in [first, last] whose flag is set (all without flags), by sorting.
double SortedKth(const std::vector<double>& values, const std::vector<std::uint8_t>& keep,
                 std::size_t first, std::size_t last, std::size_t k) {
    std::vector<double> kept;
    for (std::size_t i = first; i <= last; ++i) {
        if (keep.empty() || keep[i] != 0) {
            kept.push_back(values[i]);
        }
    }
    std::sort(kept.begin(), kept.end());
    return kept.at(k);
}

struct Window {
    std::size_t first;
    std::size_t last;
    std::size_t k;
};

struct SelectionCase {
    const char* name;
    std::vector<double> values;
    std::vector<std::uint8_t> keep;
    std::vector<Window> windows;  // in turn, on one selection
};

// `count` values in [1, 1.1), repeating every seventh: a band of that many, with ties.
std::vector<double> Crowded(std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(1.0 + 0.1 * static_cast<double>((i * 5) % 7) / 7.0);
    }
    return values;
}

// 1 to 100 in a scrambled order.
std::vector<double> Scrambled(std::size_t count) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(static_cast<double>(1 + (i * 37) % 101));
    }
    return values;
}

// The first window's k-th sets the band, [0.8, 1.25) times it, for the windows after it: k-ths
// inside it, on its edges, outside it either side (in the band beside it, or beyond the bands a
// short window tries), after a window of zeros (no band), in windows apart, and of the values
// kept; a few values in the band are ranked by counting, more by ordering them; windows short
// enough to be split afresh and long ones in turn on one selection.
const SelectionCase kSelectionCases[] = {
    {"one window", {5, 1, 4, 2, 3}, {}, {{0, 4, 3}}},
    {"a single value", {6}, {}, {{0, 0, 0}}},
    {"the smallest and the largest", {7, 3, 9, 3.5}, {}, {{0, 3, 0}, {0, 3, 3}}},
    {"ties around the k-th", {2, 2, 2, 1, 2, 3, 2}, {}, {{0, 6, 5}, {0, 6, 1}}},
    {"the k-th inside the band", {4, 5, 1, 4.2, 2, 3}, {}, {{0, 4, 3}, {1, 5, 3}}},
    {"the k-th on the band's lower edge", {5, 1, 4, 2, 3, 5, 1}, {}, {{0, 4, 4}, {2, 6, 3}}},
    {"the k-th on the band's upper edge, which is outside",
     {1, 2, 3, 4, 5, 5},
     {},
     {{0, 3, 3}, {1, 5, 3}}},
    {"the k-th below the band", {5, 1, 4, 2, 3, 1, 1}, {}, {{0, 4, 3}, {2, 6, 1}}},
    {"the k-th far above the band", {1, 2, 3, 40, 50, 60}, {}, {{0, 2, 2}, {2, 5, 1}}},
    {"the k-th in the band beside the last, below", {10, 9, 7, 6}, {}, {{0, 1, 1}, {1, 3, 1}}},
    {"the k-th in the band beside the last, above", {10, 11, 14, 15}, {}, {{0, 1, 0}, {1, 3, 1}}},
    {"the k-th far below the band", {100, 101, 1, 2}, {}, {{0, 1, 0}, {1, 3, 1}}},
    {"short and long windows in turn",
     Scrambled(200),
     {},
     {{0, 99, 79}, {40, 100, 48}, {45, 160, 92}, {100, 162, 50}, {101, 199, 78}, {150, 199, 10}}},
    {"zeros, then values", {0, 0, 0, 0, 1, 2, 3, 4}, {}, {{0, 4, 3}, {2, 6, 3}, {3, 7, 3}}},
    {"values, then zeros", {3, 4, 5, 0, 0, 0, 0}, {}, {{0, 3, 2}, {2, 6, 3}, {3, 6, 3}}},
    {"windows apart", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {}, {{0, 2, 1}, {5, 8, 2}}},
    {"the same window twice", {3, 1, 2, 5, 4}, {}, {{0, 4, 2}, {0, 4, 2}}},
    {"a window inside the last one's end", {3, 1, 2, 5, 4, 6}, {}, {{0, 4, 2}, {3, 4, 0}}},
    {"values kept",
     {1, 9, 2, 9, 3, 9, 4, 9, 5},
     {1, 0, 1, 0, 1, 0, 1, 0, 1},
     {{0, 4, 2}, {2, 8, 2}, {4, 8, 2}}},
    {"a band of 48 values with ties", Crowded(60), {}, {{0, 59, 30}, {12, 59, 30}}},
    {"a band of 49 values with ties", Crowded(60), {}, {{0, 59, 30}, {11, 59, 30}}},
    {"a band of 120 values with ties",
     Crowded(120),
     {},
     {{0, 119, 60}, {0, 119, 0}, {0, 119, 119}}},
};

TEST(WindowSelection, GivesTheKthOfTheSortedValuesWhereverTheBandLies) {
    for (const SelectionCase& c : kSelectionCases) {
        WindowSelection selection(c.values, c.keep);
        for (std::size_t w = 0; w < c.windows.size(); ++w) {
            const Window& window = c.windows[w];
            EXPECT_EQ(selection.KthSmallest(window.first, window.last, window.k),
                      SortedKth(c.values, c.keep, window.first, window.last, window.k))
                << c.name << ", window " << w;
        }
    }
}

// As the local noise uses it: windows of second-difference magnitudes a quarter of a width apart
// over noise whose level jumps tenfold and back, so that k-ths land inside, below and above the
// band; every value, and those off stretches of peaks, some windows skipped; windows short enough
// to be split afresh, long ones, and the two in turn (as where the scans' spacing changes).
TEST(WindowSelection, FollowsSlidingWindowsOverNoiseThatJumps) {
    std::mt19937 engine(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> magnitudes(6000);
    std::vector<std::uint8_t> off(magnitudes.size());
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        const double level = (i / 700) % 2 == 0 ? 1.0 : 10.0;
        magnitudes[i] = std::abs(level * normal(engine));
        off[i] = static_cast<std::uint8_t>((i / 90) % 3 != 0);
    }
    struct Widths {
        std::size_t even;  // the width of every other window
        std::size_t odd;   // and of the rest
        std::size_t step;
    };
    for (const std::vector<std::uint8_t>& keep : {std::vector<std::uint8_t>{}, off}) {
        for (const Widths widths : {Widths{33, 33, 8}, Widths{151, 151, 37}, Widths{90, 61, 29}}) {
            WindowSelection selection(magnitudes, keep);
            std::size_t windows = 0;
            for (std::size_t first = 0, n = 0; first + widths.even <= magnitudes.size();
                 first += widths.step, ++n) {
                const std::size_t width = n % 2 == 0 ? widths.even : widths.odd;
                const std::size_t last = first + width - 1;
                const std::size_t kept =
                    keep.empty() ? width
                                 : static_cast<std::size_t>(std::count(
                                       keep.begin() + static_cast<std::ptrdiff_t>(first),
                                       keep.begin() + static_cast<std::ptrdiff_t>(last) + 1,
                                       std::uint8_t{1}));
                if (kept == 0 || (!keep.empty() && ++windows % 5 == 0)) {
                    continue;
                }
                ASSERT_EQ(selection.KthSmallest(first, last, kept * 4 / 5),
                          SortedKth(magnitudes, keep, first, last, kept * 4 / 5))
                    << "window of " << width << " from " << first << (keep.empty() ? "" : ", kept");
            }
        }
    }
}

TEST(WindowSelection, HandsBackTheValuesAWindowKeeps) {
    const std::vector<double> values{4, 9, 2, 9, 7};
    const std::vector<std::uint8_t> keep{1, 0, 1, 0, 1};
    WindowSelection selection(values, keep);
    const std::span<const double> kept = selection.Kept(1, 4);
    EXPECT_EQ(std::vector<double>(kept.begin(), kept.end()), (std::vector<double>{2, 7}));
}

}  // namespace
}  // namespace hostkit::trelmo
