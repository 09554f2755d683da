/*
 * Pins down three text and number forms: mass text read into windows, windows packed into a flat
 * float array, and analog channel text. A bare mass m means the window from m - 0.5 to m + 0.5,
 * low_high gives both bounds, and + joins terms. Mass text that breaks these rules gives an empty
 * list, whereas slots that break theirs make decoding throw ReadError.
 */
#include "hostkit/MassText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "hostkit/AnalogText.h"
#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

struct MassTextCase {
    const char* text;
    std::vector<MassWindow> windows;  // empty: no mass text
};

class MassTextParsing : public ::testing::TestWithParam<MassTextCase> {};

TEST_P(MassTextParsing, GivesTheWindows) {
    EXPECT_EQ(ParseMassText(GetParam().text), GetParam().windows) << GetParam().text;
}

// The bounds compare exactly because floats hold halves and quarters without rounding. Spaces are
// accepted around the whole text but not around a +, and one bad term empties the whole result.
INSTANTIATE_TEST_SUITE_P(
    Cases, MassTextParsing,
    ::testing::Values(MassTextCase{"44", {{43.5F, 44.5F}}},
                      MassTextCase{"  44  ", {{43.5F, 44.5F}}},
                      MassTextCase{"44.25", {{43.75F, 44.75F}}},
                      MassTextCase{"44_46.5", {{44.0F, 46.5F}}},
                      MassTextCase{"44+28_29+.5", {{43.5F, 44.5F}, {28.0F, 29.0F}, {0.0F, 1.0F}}},
                      MassTextCase{"45_45", {{45.0F, 45.0F}}}, MassTextCase{"", {}},
                      MassTextCase{"TIC", {}}, MassTextCase{"46_44", {}},  // low above high
                      MassTextCase{"-44", {}}, MassTextCase{"1e2", {}}, MassTextCase{"44.5.1", {}},
                      MassTextCase{"44+", {}}, MassTextCase{"+44", {}}, MassTextCase{"44 + 45", {}},
                      MassTextCase{"44__45", {}}, MassTextCase{".", {}}));

TEST(MassText, SixteenTermsFitAndSeventeenDoNot) {
    std::string sixteen = "1";
    for (int i = 2; i <= 16; ++i) {
        sixteen += "+" + std::to_string(i);
    }
    EXPECT_EQ(ParseMassText(sixteen).size(), 16U);
    // A seventeenth term voids the whole text; it is not cut down to the first sixteen.
    EXPECT_TRUE(ParseMassText(sixteen + "+17").empty());
}

TEST(MassText, SlotsRoundTripAndCarryTheCountFirst) {
    const std::vector<MassWindow> windows = ParseMassText("44+28_29");
    std::array<float, kMassSlotCapacity> slots{};
    // The result counts windows, not floats: two windows fill five slots, the count and two pairs
    // of bounds.
    ASSERT_EQ(EncodeMassSlots(windows, slots), 2);
    EXPECT_EQ(slots[0], 2.0F);
    EXPECT_EQ(slots[1], 43.5F);
    EXPECT_EQ(slots[2], 44.5F);
    EXPECT_EQ(slots[3], 28.0F);
    EXPECT_EQ(slots[4], 29.0F);
    EXPECT_EQ(slots[5], 0.0F);  // nothing past the terms
    EXPECT_EQ(DecodeMassSlots(slots), windows);
}

TEST(MassText, EncodingWritesNothingWhenTheSlotsAreTooFew) {
    // Two windows need 1 + 2 * 2 = 5 slots, one more than here. The sevens show that not even the
    // count was written.
    std::array<float, 4> slots = {7.0F, 7.0F, 7.0F, 7.0F};
    EXPECT_EQ(EncodeMassSlots(ParseMassText("44+45"), slots), 0);
    EXPECT_EQ(slots, (std::array<float, 4>{7.0F, 7.0F, 7.0F, 7.0F}));
}

TEST(MassText, DecodingRejectsSlotsThatNoTextMakes) {
    // In turn: no count at all, a count of zero, a fractional count, a count above sixteen, two
    // windows announced with one pair present, and a low bound above its high bound.
    const std::vector<std::vector<float>> bad = {
        {}, {0.0F}, {1.5F, 1.0F, 2.0F}, {17.0F}, {2.0F, 1.0F, 2.0F}, {1.0F, 3.0F, 2.0F}};
    for (const std::vector<float>& slots : bad) {
        EXPECT_THROW(DecodeMassSlots(slots), ReadError);
    }
}

TEST(AnalogText, AcceptsChannelNumbersInAnyCase) {
    struct Case {
        const char* text;
        std::optional<int> channel;
    };
    // Channel numbers start at 1, and a space must part the word from the number.
    const Case cases[] = {{"ANALOG 1", 1},  {"analog 2", 2},    {" Analog   12 ", 12},
                          {"ANALOG 0", {}}, {"ANALOG", {}},     {"ANALOG1", {}},
                          {"ANALOG x", {}}, {"ANALOG 1 2", {}}, {"44", {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseAnalogText(c.text), c.channel) << c.text;
    }
}

}  // namespace
}  // namespace hostkit
