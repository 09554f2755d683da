#include "WindowMinima.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace hostkit::trelmo {
namespace {

double LeastOf(const std::vector<double>& values, std::size_t first, std::size_t last) {
    return *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(first),
                             values.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

// Runs that follow one another as a sweep takes them: runs of each length up to a block sliding
// by one value, and runs whose ends move on by steps at random (some longer than a block, some
// jumping blocks), over noise with ties and both signs of zero, for blocks of one value, a power
// of two, lengths just above and below one, and a last block cut short: runs across two blocks,
// on a block's start or end, inside one touching neither, and longer than a block.
TEST(WindowMinima, GivesTheLeastOfEveryRunOfASweep) {
    std::mt19937 engine(3);
    std::uniform_int_distribution<int> level(-4, 4);
    std::vector<double> values(45);
    for (double& v : values) {
        v = static_cast<double>(level(engine));
    }
    values[10] = -0.0;
    std::uniform_int_distribution<std::size_t> step(0, 12);
    for (const std::size_t longest : {1U, 2U, 7U, 8U, 9U, 33U, 45U}) {
        for (std::size_t length = 1; length <= longest; ++length) {
            WindowMinima minima(values, longest);
            for (std::size_t first = 0; first + length <= values.size(); ++first) {
                const std::size_t last = first + length - 1;
                ASSERT_EQ(minima.Least(first, last), LeastOf(values, first, last))
                    << "runs up to " << longest << ", from " << first << " to " << last;
            }
        }
        for (int sweep = 0; sweep < 20; ++sweep) {
            WindowMinima minima(values, longest);
            for (std::size_t first = 0, last = 0; last < values.size();) {
                ASSERT_EQ(minima.Least(first, last), LeastOf(values, first, last))
                    << "runs up to " << longest << ", from " << first << " to " << last;
                last += step(engine);
                first = std::min(last, first + step(engine));
            }
        }
    }
}

TEST(WindowMinima, ReadsASingleValue) {
    const std::vector<double> values{2.5};
    EXPECT_EQ(WindowMinima(values, 1).Least(0, 0), 2.5);
    EXPECT_EQ(WindowMinima(values, 0).Least(0, 0), 2.5);
}

}  // namespace
}  // namespace hostkit::trelmo
