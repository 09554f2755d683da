#include "PeakBounds.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace hostkit::trelmo {
namespace {

constexpr double kNoise = 1.0;

// A noise-free trace taken as its own smoothing, and the apexes kept on it, each with its
// prominence and half widths (3 scans a side where none are given: every side reaches 9 scans).
struct BoundCase {
    std::string name;
    std::vector<double> trace;
    std::vector<std::size_t> apexes;
    std::vector<double> prominences;
    std::vector<std::size_t> starts;  // the bounds expected
    std::vector<std::size_t> ends;
    std::vector<double> halfWidths = {};  // per apex, both sides
};

void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<BoundCase> BoundCases() {
    return {
        // Reaching into each other, the two fall all the way to the valley between them: they
        // meet there.
        {"OverlappingPair",
         {0, 5, 20, 45, 58, 60, 58, 45, 35, 30, 35, 45, 58, 60, 58, 45, 20, 5, 0},
         {5, 13},
         {30, 30},
         {0, 9},
         {9, 18}},
        // They reach into each other too, but between them the trace comes down to the
        // background and rises over a bump (10, above 4 noise deviations and 15 % of the
        // prominence) before the valley: each peak ends where its own signal meets the
        // background, and the two do not meet.
        {"BackgroundBetween",
         {0, 5, 20, 45, 58, 60, 58, 45, 20, 2, 0, 5, 10, 5, 0, 2, 20, 45, 58, 60, 58, 45, 20, 5, 0},
         {5, 19},
         {60, 60},
         {0, 14},
         {10, 24}},
        // A broad peak reaches over a long stretch of background to a narrow one, whose own
        // reach ends well before the lowest point of the stretch: the two do not meet, and the
        // narrow one starts where its own reach ends.
        {"BackgroundStretchBetween",
         {0, 5, 20, 45, 58, 60, 58, 45, 20, 5,  0.5, 0,  -0.5, 0,  0,  0,  0, 0,
          0, 0, 0,  0,  0,  0,  0,  0,  5,  20, 45,  58, 60,   58, 45, 20, 5, 0},
         {5, 30},
         {60, 60},
         {0, 21},
         {12, 35},
         {10.0, 3.0}},
        // A dip of a tenth of the height on the tail, and a rise of 6 noise deviations after it,
        // lie within one elution: the bound is beyond them, not at the dip.
        {"DipWithinOneElution",
         {0, 10, 35, 60, 68, 70, 67, 62, 65, 68, 60, 35, 10, 0, 0},
         {5},
         {70},
         {0},
         {14}},
    };
}

class Bounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(Bounds, EndWhereEachPeaksSignalMeetsItsBackgroundOrANeighbour) {
    const BoundCase& c = GetParam();
    const NoiseProfile noise(c.trace.size(), c.trace.size(), {kNoise});
    std::vector<KeptApex> kept;
    for (std::size_t k = 0; k < c.apexes.size(); ++k) {
        const double width = c.halfWidths.empty() ? 3.0 : c.halfWidths[k];
        kept.push_back({{c.apexes[k], 0, c.trace.size() - 1, c.prominences[k]}, {width, width}});
    }
    const std::vector<PeakSpan> spans = BoundPeaks(c.trace, noise, kept, 6.0);
    ASSERT_EQ(spans.size(), c.apexes.size());
    for (std::size_t k = 0; k < spans.size(); ++k) {
        EXPECT_EQ(spans[k].start, c.starts[k]) << "peak " << k;
        EXPECT_EQ(spans[k].end, c.ends[k]) << "peak " << k;
    }
}

// The apexes keep their own ends from one call to the next: bounded first with half widths of a
// single scan, then with their own, they must end as if bounded afresh, and again unchanged.
TEST_P(Bounds, TakeNoEndsKeptForOtherWidths) {
    const BoundCase& c = GetParam();
    const NoiseProfile noise(c.trace.size(), c.trace.size(), {kNoise});
    std::vector<KeptApex> kept;
    for (std::size_t k = 0; k < c.apexes.size(); ++k) {
        kept.push_back({{c.apexes[k], 0, c.trace.size() - 1, c.prominences[k]}, {1.0, 1.0}});
    }
    BoundPeaks(c.trace, noise, kept, 6.0);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const double width = c.halfWidths.empty() ? 3.0 : c.halfWidths[k];
        kept[k].widths = {width, width};
    }
    for (int call = 0; call < 2; ++call) {
        const std::vector<PeakSpan> spans = BoundPeaks(c.trace, noise, kept, 6.0);
        ASSERT_EQ(spans.size(), c.apexes.size());
        for (std::size_t k = 0; k < spans.size(); ++k) {
            EXPECT_EQ(spans[k].start, c.starts[k]) << "peak " << k << ", call " << call;
            EXPECT_EQ(spans[k].end, c.ends[k]) << "peak " << k << ", call " << call;
        }
    }
}

// Nor is a meeting kept for other widths or another neighbour taken: on the broad peak beside a
// narrow one across background, whose meeting turns on both reaches, the same apexes are bounded
// again and again with widths that change on either side, and with an apex between them that
// comes and goes; each time the bounds are those of apexes bounded afresh.
TEST(PeakBounds, TakeNoMeetingKeptForOtherWidthsOrAnotherNeighbour) {
    const BoundCase broadAndNarrow = BoundCases()[2];
    const std::vector<double>& trace = broadAndNarrow.trace;
    const NoiseProfile noise(trace.size(), trace.size(), {kNoise});
    struct Step {
        double broad;   // half widths of the broad peak
        double narrow;  // and of the narrow one
        bool between;   // with an apex on the broad one's tail, as wide as the narrow one
    };
    const Step steps[] = {{10, 5, false}, {10, 3, false}, {10, 5, false}, {1, 5, false},
                          {10, 5, false}, {10, 5, true},  {10, 5, false}};
    const auto apexes = [&](const Step& step) {
        std::vector<KeptApex> kept{{{5, 0, trace.size() - 1, 60}, {step.broad, step.broad}}};
        if (step.between) {
            kept.push_back({{8, 0, trace.size() - 1, 1}, {step.narrow, step.narrow}});
        }
        kept.push_back({{30, 0, trace.size() - 1, 60}, {step.narrow, step.narrow}});
        return kept;
    };
    std::vector<KeptApex> kept;
    std::vector<std::size_t> meetings;  // where the broad peak ends, step by step
    for (const Step& step : steps) {
        const std::vector<KeptApex> again = apexes(step);
        if (kept.empty()) {
            kept = again;
        } else if (kept.size() != again.size()) {
            // The apex between them came or went: the others keep what they found.
            std::vector<KeptApex> carried{kept.front()};
            if (step.between) {
                carried.push_back(again[1]);
            }
            carried.push_back(kept.back());
            kept = carried;
        }
        for (std::size_t k = 0; k < kept.size(); ++k) {
            kept[k].widths = again[k].widths;
        }
        const std::vector<PeakSpan> spans = BoundPeaks(trace, noise, kept, 6.0);
        std::vector<KeptApex> afresh = again;
        const std::vector<PeakSpan> fresh = BoundPeaks(trace, noise, afresh, 6.0);
        ASSERT_EQ(spans.size(), fresh.size());
        for (std::size_t k = 0; k < spans.size(); ++k) {
            EXPECT_EQ(spans[k].start, fresh[k].start)
                << "step " << meetings.size() << ", peak " << k;
            EXPECT_EQ(spans[k].end, fresh[k].end) << "step " << meetings.size() << ", peak " << k;
        }
        meetings.push_back(spans.front().end);
    }
    // The steps do change the answer: the broad peak meets the narrow one, or another, or none.
    EXPECT_EQ(meetings, (std::vector<std::size_t>{12, 12, 12, 8, 12, 8, 12}));
}

INSTANTIATE_TEST_SUITE_P(PeakBounds, Bounds, ::testing::ValuesIn(BoundCases()),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace hostkit::trelmo
