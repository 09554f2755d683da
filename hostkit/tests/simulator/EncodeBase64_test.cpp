/*
 * Checks Base64 encoding in one call against known texts, then checks that the streaming encoder
 * gives the same text as that call. Both append to a string the caller owns, and a stream is
 * complete only after Finish.
 */
#include "EncodeBase64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hostkit::simulator {
namespace {

using namespace std::string_view_literals;

std::span<const std::byte> BytesOf(std::string_view text) {
    return std::as_bytes(std::span(text));
}

struct Case {
    std::string_view input;
    std::string_view text;
};

// Lengths zero to six cover each remainder by three: one byte over ends in "==", two in "=". The
// last input needs the sv suffix, as a plain literal would stop at its zero byte.
constexpr Case kCases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xff\xfe\x00\x01"sv, "//4AAQ=="},
};

TEST(EncodeBase64Test, EncodesWholeInputsWithPadding) {
    for (const Case& c : kCases) {
        std::string out = "prefix:";
        EncodeBase64(BytesOf(c.input), out);
        EXPECT_EQ(out, "prefix:" + std::string(c.text)) << c.input;
        EXPECT_EQ(Base64Length(c.input.size()), c.text.size()) << c.input;
    }
}

// A chromatogram's bytes reach the encoder in pieces of any size; the text must not depend on
// where they were cut.
TEST(EncodeBase64Test, StreamGivesTheSameTextWhereverTheInputIsCut) {
    const std::string input = "The quick brown fox jumps over the lazy dog\x01\x02";
    std::string whole;
    EncodeBase64(BytesOf(input), whole);
    for (std::size_t first = 0; first <= input.size(); ++first) {
        // Steps of five vary the middle piece's remainder by three; empty pieces occur too.
        for (std::size_t second = first; second <= input.size(); second += 5) {
            Base64Encoder stream;
            std::string out;
            const std::string_view view(input);
            stream.Feed(BytesOf(view.substr(0, first)), out);
            stream.Feed(BytesOf(view.substr(first, second - first)), out);
            stream.Feed(BytesOf(view.substr(second)), out);
            stream.Finish(out);
            ASSERT_EQ(out, whole) << "cut at " << first << " and " << second;
        }
    }
}

}  // namespace
}  // namespace hostkit::simulator
