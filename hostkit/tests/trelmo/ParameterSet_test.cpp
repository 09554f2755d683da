/*
 * Checks how parameter text becomes an IntegrationParams block and how such a block is checked
 * before use. ParseParameterSet is given a full text, an empty one and a list of faulty ones,
 * whose errors must name the problem. CheckParameterBlock is then given blocks with a single wrong
 * field each, besides one that was never filled in.
 */
#include "ParameterSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace hostkit::trelmo {
namespace {

// The text also carries a full-line comment, a trailing comment and a last line ending in CR LF,
// none of which may leak into a value.
TEST(ParameterSet, EveryKeyLandsInItsField) {
    const IntegrationParams block = ParseParameterSet(
        "# all of them\n"
        "smoothing.method = moving_average\n"
        "smoothing.width = 11   # scans\n"
        "noise.method = stddev\n"
        "noise.window = 200\n"
        "noise.floor = 2.5\n"
        "threshold.snr = 8\n"
        "threshold.height = 40\n"
        "peak.min_width = 3.5\n"
        "peak.max_extent = 4\n"
        "split.method = valley\n"
        "baseline.method = flat_min\r\n",
        "Everything");
    EXPECT_EQ(block.magic, kIntegrationParamsMagic);
    EXPECT_EQ(block.version, kIntegrationParamsVersion);
    EXPECT_EQ(block.size, sizeof(IntegrationParams));
    EXPECT_STREQ(block.setName, "Everything");
    EXPECT_EQ(block.smoothingMethod, kTrelmoSmoothMovingAverage);
    EXPECT_EQ(block.smoothingWidth, 11);
    EXPECT_EQ(block.noiseMethod, kTrelmoNoiseStdDevOfDifferences);
    EXPECT_EQ(block.noiseWindow, 200);
    EXPECT_FLOAT_EQ(block.noiseFloor, 2.5F);
    EXPECT_FLOAT_EQ(block.signalToNoise, 8.0F);
    EXPECT_FLOAT_EQ(block.minHeight, 40.0F);
    EXPECT_FLOAT_EQ(block.minWidth, 3.5F);
    EXPECT_FLOAT_EQ(block.maxExtent, 4.0F);
    EXPECT_EQ(block.splitMethod, kTrelmoSplitValley);
    EXPECT_EQ(block.baselineMethod, kTrelmoBaselineFlatMin);
    // Throws ParameterError if it refuses the block, which would fail the test, so no assertion is
    // needed.
    CheckParameterBlock(block);
}

TEST(ParameterSet, MissingKeysTakeTheirDefaults) {
    const IntegrationParams parsed = ParseParameterSet("\n  # nothing but a comment\n\n", "Empty");
    const IntegrationParams defaults = DefaultParameters("Empty");
    // Byte for byte, as the block travels to the library.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(std::memcmp(&parsed, &defaults, sizeof parsed), 0);
    EXPECT_EQ(defaults.smoothingMethod, kTrelmoSmoothSavitzkyGolay);
    EXPECT_EQ(defaults.smoothingWidth, 7);
    EXPECT_FLOAT_EQ(defaults.signalToNoise, 5.0F);
    EXPECT_EQ(defaults.splitMethod, kTrelmoSplitShared);
    // The comparison above would also pass if both blocks held the same stray bytes, so the
    // reserved ones are checked for zero on their own.
    for (std::size_t i = 0; i < sizeof defaults.reserved; ++i) {
        ASSERT_EQ(defaults.reserved[i], 0) << "reserved byte " << i;
    }
}

struct BadTextCase {
    std::string name;
    std::string text;
    std::string message;  // a part of the error's message
};

// GoogleTest finds this overload by argument type and shows the case's name in place of its raw
// contents.
void PrintTo(const BadTextCase& c, std::ostream* out) {
    *out << c.name;
}

class BadParameterText : public ::testing::TestWithParam<BadTextCase> {};

// FAIL records a failure and returns without throwing, so the handler cannot swallow it. An
// exception of another type is not caught here and fails the test as well.
TEST_P(BadParameterText, IsRefusedNamingKeyAndProblem) {
    try {
        ParseParameterSet(GetParam().text, "Bad");
        FAIL() << "accepted";
    } catch (const ParameterError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// Each text is meant to break one rule only. 103 is odd, so it fails on range and not on parity;
// 20.5 is a number but not a whole one; `inf` gets past number parsing and is stopped by the check
// for finite values. The messages are matched as parts, so wording around them may change.
INSTANTIATE_TEST_SUITE_P(
    ParameterSet, BadParameterText,
    ::testing::Values(
        BadTextCase{"UnknownKey", "smoothing.widht = 7\n", "key 'smoothing.widht': unknown key"},
        BadTextCase{"NoEquals", "threshold.snr 5\n", "line 1: 'threshold.snr 5' is not"},
        BadTextCase{"EmptyValue", "threshold.snr =\n", "key 'threshold.snr': no value"},
        BadTextCase{"NotANumber", "threshold.snr = five\n", "'five' is not a number"},
        BadTextCase{"TrailingJunk", "noise.window = 20x\n", "'20x' is not a number"},
        BadTextCase{"BelowRange", "threshold.snr = 0\n",
                    "key 'threshold.snr': '0' is out of range"},
        BadTextCase{"AboveRange", "smoothing.width = 103\n", "'103' is out of range"},
        BadTextCase{"EvenWidth", "smoothing.width = 8\n", "'8' is not an odd number"},
        BadTextCase{"FractionalScans", "noise.window = 20.5\n", "'20.5' is not a whole number"},
        BadTextCase{"WindowBetweenOffAndLeast", "noise.window = 5\n", "'5' is out of range"},
        BadTextCase{"UnknownMethod", "split.method = perpendicular\n",
                    "'perpendicular' is no known method (allowed: valley, shared)"},
        BadTextCase{"Repeated", "threshold.snr = 5\nthreshold.snr = 6\n",
                    "key 'threshold.snr': given twice"},
        BadTextCase{"NotFinite", "noise.floor = inf\n", "'inf' is not a finite number"}),
    [](const auto& tested) { return tested.param.name; });

// The first block is all zeros, as if never loaded. Each later one starts again from the defaults,
// so the field just changed is the only reason for refusal.
TEST(ParameterSet, BlockCheckRefusesWhatWasNotLoaded) {
    IntegrationParams block{};
    EXPECT_THROW(CheckParameterBlock(block), ParameterError);
    block = DefaultParameters("x");
    block.version = 2;
    EXPECT_THROW(CheckParameterBlock(block), ParameterError);
    block = DefaultParameters("x");
    block.smoothingWidth = 4;
    EXPECT_THROW(CheckParameterBlock(block), ParameterError);
    block = DefaultParameters("x");
    block.baselineMethod = 9;
    EXPECT_THROW(CheckParameterBlock(block), ParameterError);
}

}  // namespace
}  // namespace hostkit::trelmo
