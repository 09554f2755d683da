/*
 * Checks the parsing of tab-separated sample lists in which exactly one row must be marked with *.
 * One test reads a good list with mixed line ends, the other goes through malformed lists and
 * looks for a telling part of each ReadError message.
 */
#include "SampleList.h"

#include <gtest/gtest.h>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

constexpr const char* kHeader = "designated\tdirectory\tname\tdescription\n";

TEST(SampleList, FindsTheDesignatedRowAmongBlankLinesAndCrLf) {
    const SampleList list = ParseSampleList(
        std::string(kHeader) +
            "\t/data/\tfirst\tone\r\n\n*\t/data/run\tsecond\t\r\n\tC:\\d\\\tthird\tx y\n",
        "samples.tsv");
    ASSERT_EQ(list.rows.size(), 3U);
    EXPECT_EQ(list.designated, 2U);
    EXPECT_EQ(list.rows[1].directory, "/data/run");
    EXPECT_EQ(list.rows[1].name, "second");
    // The trailing tab still makes a fourth, empty field, and the carriage return is not taken as
    // its text.
    EXPECT_EQ(list.rows[1].description, "");
    EXPECT_EQ(list.rows[2].directory, "C:\\d\\");
    EXPECT_EQ(list.rows[2].description, "x y");
}

TEST(SampleList, RejectsListsThatDesignateNothingClearly) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"", "samples.tsv: empty sample list"},
        {"name\tdirectory\n", "samples.tsv:1: header row must be"},
        {std::string(kHeader), "no row is designated with '*'"},
        {std::string(kHeader) + "\t/d/\ta\t\n", "no row is designated with '*'"},
        {std::string(kHeader) + "*\t/d/\ta\t\n*\t/d/\tb\t\n",
         "samples.tsv:3: a second designated row"},
        {std::string(kHeader) + "x\t/d/\ta\t\n", "samples.tsv:2: the designated column holds 'x'"},
        {std::string(kHeader) + "*\t/d/\ta\n", "expected 4 tab-separated fields, found 3"},
    };
    for (const Case& c : cases) {
        try {
            ParseSampleList(c.text, "samples.tsv");
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ReadError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace hostkit
