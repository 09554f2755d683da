/*
 * Loads parameter sets through PeakLoadParams and checks both outcomes. Accepted sets are written
 * to a host directory, loaded within the test process and read back from the block, where keys
 * left out of the file hold defaults. Refused input runs in a death test, which expects exit code
 * 3 and matches the message on stderr. The host directory has to be set up before the call, since
 * the set is looked up there by name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "TrelmoLibrary.h"

namespace hostkit::trelmo {
namespace {

using testing::FreshHostDirectory;
using testing::PeakLoadParams;
using testing::WriteParameterSet;

// Binary mode keeps the bytes as they are, line endings included. If the file can't be opened, the
// result is an empty string, not an error.
std::string ShippedExample() {
    std::ifstream in(TRELMO_EXAMPLE_PARAMS, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PeakLoadParams, LoadsTheNamedSetFromTheHostDirectory) {
    const auto host = FreshHostDirectory();
    WriteParameterSet(host, "Quick", "smoothing.method = none\nthreshold.snr = 12.5\n");
    // Zeroed first, so the set name and the default width of 7 can only come from the call.
    IntegrationParams block{};

    EXPECT_EQ(PeakLoadParams()("Quick", &block), 0);

    EXPECT_EQ(block.magic, kIntegrationParamsMagic);
    EXPECT_STREQ(block.setName, "Quick");
    EXPECT_EQ(block.smoothingMethod, kTrelmoSmoothNone);
    EXPECT_FLOAT_EQ(block.signalToNoise, 12.5F);
    EXPECT_EQ(block.smoothingWidth, 7);  // not in the file: the default
}

// The example the demo copies into the host directory must load as it is.
TEST(PeakLoadParams, ShippedExampleLoads) {
    const auto host = FreshHostDirectory();
    WriteParameterSet(host, "ChrIntegrate", ShippedExample());
    IntegrationParams block{};
    EXPECT_EQ(PeakLoadParams()("ChrIntegrate", &block), 0);
    EXPECT_STREQ(block.setName, "ChrIntegrate");
}

struct BadSetCase {
    std::string name;
    std::string setName;
    const char* fileText;  // null: no file at all
    // A regular expression for the rest of the message after the common prefix; literal dots and
    // parentheses need escaping.
    std::string stderrPattern;
};

// GoogleTest finds this by argument type and prints the case name instead of the raw bytes of the
// struct.
void PrintTo(const BadSetCase& c, std::ostream* out) {
    *out << c.name;
}

class BadParameterSet : public ::testing::TestWithParam<BadSetCase> {};

TEST_P(BadParameterSet, EndsTheProcessNamingSetKeyAndProblem) {
    const BadSetCase& c = GetParam();
    const auto host = FreshHostDirectory();
    if (c.fileText != nullptr) {
        WriteParameterSet(host, c.setName, c.fileText);
    }
    IntegrationParams block{};
    // The anchors make the pattern cover the whole of stderr, so any extra output fails the case.
    EXPECT_EXIT(PeakLoadParams()(c.setName.c_str(), &block), ::testing::ExitedWithCode(3),
                "^Trelmo: PeakLoadParams: " + c.stderrPattern + "\n$");
}

// Escapes are read twice, by C++ and by the regex: four backslashes in a pattern match the single
// one in the name sub\set.
INSTANTIATE_TEST_SUITE_P(
    PeakLoadParams, BadParameterSet,
    ::testing::Values(
        BadSetCase{"MissingSet", "Absent", nullptr,
                   "set 'Absent': no parameter set file .*/integration/Absent\\.params"},
        BadSetCase{"UnknownKey", "Typo", "smoothing.method = none\nsmothing.width = 5\n",
                   "set 'Typo' \\(.*/integration/Typo\\.params\\): key 'smothing\\.width': "
                   "unknown key \\(line 2\\)"},
        BadSetCase{"OutOfRange", "Range", "threshold.snr = 0.01\n",
                   "set 'Range' \\(.*\\): key 'threshold\\.snr': '0\\.01' is out of range "
                   "\\(allowed: 0\\.1 to 1e6\\)"},
        BadSetCase{"EvenWidth", "Even", "smoothing.width = 6\n",
                   "set 'Even' \\(.*\\): key 'smoothing\\.width': '6' is not an odd number.*"},
        BadSetCase{"ParentDirectory", "../ChrIntegrate", "",
                   "set '\\.\\./ChrIntegrate': not a plain file name \\(path separator\\)"},
        BadSetCase{"DotDotAlone", "..", nullptr, "set '\\.\\.': not a plain file name.*"},
        BadSetCase{"Backslash", "sub\\set", nullptr,
                   "set 'sub\\\\set': not a plain file name \\(path separator\\)"},
        BadSetCase{"EmptyName", "", nullptr, "set '': an empty name"}),
    [](const auto& tested) { return tested.param.name; });

TEST(PeakLoadParams, NullArgumentsEndTheProcess) {
    FreshHostDirectory();
    IntegrationParams block{};
    EXPECT_EXIT(PeakLoadParams()(nullptr, &block), ::testing::ExitedWithCode(3),
                "^Trelmo: PeakLoadParams: no parameter set name \\(null address\\)\n$");
    // This test writes no set, so the null block has to be reported ahead of a missing file.
    EXPECT_EXIT(PeakLoadParams()("ChrIntegrate", nullptr), ::testing::ExitedWithCode(3),
                "^Trelmo: PeakLoadParams: no parameter block \\(null address\\)\n$");
}

}  // namespace
}  // namespace hostkit::trelmo
