#include "ScratchArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

namespace hostkit::trelmo {
namespace {

bool AllZero(const ScratchArray<double>& values) {
    const auto span = values.span();
    return std::all_of(span.begin(), span.end(), [](double v) { return v == 0.0; });
}

// Storage handed on from one array to the next must not carry its values over, whatever the sizes,
// and arrays alive at once must not share it.
TEST(ScratchArray, StartsAtZeroOnStorageAnEarlierArrayLeftBehind) {
    for (const std::size_t size :
         {std::size_t{5}, std::size_t{3}, std::size_t{9}, std::size_t{0}}) {
        {
            ScratchArray<double> earlier(7);
            std::fill(earlier.data(), earlier.data() + earlier.size(), 2.5);
        }
        const ScratchArray<double> later(size);
        EXPECT_EQ(later.size(), size);
        EXPECT_TRUE(AllZero(later)) << size << " values";
    }
    ScratchArray<double> first(4);
    ScratchArray<double> second(4);
    first[0] = 1.0;
    EXPECT_EQ(second[0], 0.0);
    EXPECT_NE(first.data(), second.data());
}

}  // namespace
}  // namespace hostkit::trelmo
