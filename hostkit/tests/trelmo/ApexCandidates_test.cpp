#include "ApexCandidates.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace hostkit::trelmo {
namespace {

struct CandidateCase {
    std::string name;
    std::vector<double> trace;
    std::vector<ApexCandidate> expected;
    double leastRise = 0.0;
};

void PrintTo(const CandidateCase& c, std::ostream* out) {
    *out << c.name;
}

class ApexCandidates : public ::testing::TestWithParam<CandidateCase> {};

TEST(ApexSearch, CountsEveryInteriorLocalMaximum) {
    const std::vector<double> trace{5, 1, 3, 3, 2, 4, 4, 6, 0, 1};
    EXPECT_EQ(CountLocalMaxima(trace), 2U);
    EXPECT_TRUE(FindApexCandidates(trace, 100.0).empty());
}

TEST_P(ApexCandidates, FindsMaximaWithTheirBasesAndProminence) {
    const auto found = FindApexCandidates(GetParam().trace, GetParam().leastRise);
    ASSERT_EQ(found.size(), GetParam().expected.size());
    for (std::size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE("candidate " + std::to_string(k));
        const ApexCandidate& want = GetParam().expected[k];
        EXPECT_EQ(found[k].apex, want.apex);
        EXPECT_EQ(found[k].leftBase, want.leftBase);
        EXPECT_EQ(found[k].rightBase, want.rightBase);
        EXPECT_DOUBLE_EQ(found[k].prominence, want.prominence);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Traces, ApexCandidates,
    ::testing::Values(
        CandidateCase{"SinglePeak", {0, 1, 4, 1, 0}, {{2, 0, 4, 4.0}}},
        // The lower apex's left base stops at the higher one: it is the valley between them.
        CandidateCase{"HigherThenLower", {0, 5, 1, 3, 0}, {{1, 0, 4, 5.0}, {3, 2, 4, 2.0}}},
        CandidateCase{"LowerThenHigher", {0, 3, 1, 5, 0}, {{1, 0, 2, 2.0}, {3, 0, 4, 5.0}}},
        // A wiggle on a flank rises little above its own valley, however high it sits.
        CandidateCase{
            "WiggleOnAFlank", {0, 2, 6, 5.5, 5.8, 9, 4, 0}, {{2, 0, 3, 0.5}, {5, 0, 7, 9.0}}},
        CandidateCase{"FlatTopCountsOnceAtItsMiddle", {0, 2, 2, 2, 0}, {{2, 0, 4, 2.0}}},
        CandidateCase{"RisingStepIsNoMaximum", {0, 2, 2, 3, 3}, {}},
        CandidateCase{"MaximaAtTheEndsAreCutOff", {5, 1, 0, 1, 5}, {}},
        CandidateCase{"Flat", {0, 0, 0, 0}, {}}, CandidateCase{"TooShort", {0, 1}, {}},
        // Asked only for rises of 1, the wiggle may go; what stays keeps its exact prominence and
        // bases, though the pass skipped the small turns between them.
        CandidateCase{
            "LeastRiseSkipsTheWiggle", {0, 2, 6, 5.5, 5.8, 9, 4, 0}, {{5, 0, 7, 9.0}}, 1.0},
        CandidateCase{"LeastRiseKeepsBasesBehindSmallTurns",
                      {0, 3, 2.5, 4, 1, 1.5, 0.5, 8, 7.8, 7.9, 0},
                      {{3, 0, 6, 3.5}, {7, 0, 10, 8.0}},
                      2.0},
        CandidateCase{"LeastRiseAboveEverySwing", {0, 1, 0.5, 1.2, 0}, {}, 5.0}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace hostkit::trelmo
