#include "ScratchArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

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

// The long storage is what spares the next long search its page faults: a short array kept after
// it must not be handed out in its place, and an array moved on (as a search's noise is) keeps its
// storage for the thread all the same.
TEST(ScratchArray, HandsBackStorageLongEnoughForTheSizeAskedFor) {
    const double* longStorage = nullptr;
    {
        const ScratchArray<double> shortOne(10);  // goes last
        ScratchArray<double> taken(1000);
        longStorage = taken.data();
        const ScratchArray<double> owner(std::move(taken));
    }
    ScratchArray<double> again(1000, ScratchArray<double>::Overwritten{});
    EXPECT_EQ(again.size(), 1000U);
    EXPECT_EQ(again.data(), longStorage);
}

}  // namespace
}  // namespace hostkit::trelmo
