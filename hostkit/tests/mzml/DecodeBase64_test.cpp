#include "DecodeBase64.h"

#include <gtest/gtest.h>

#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

struct Base64Case {
    const char* text;
    const char* decoded;  // nullptr: must be rejected
};

class Base64Decoding : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decoding, DecodesOrRejects) {
    const Base64Case& c = GetParam();
    std::vector<std::uint8_t> out = {9, 9, 9, 9, 9, 9, 9, 9};  // a reused buffer with old data
    if (c.decoded == nullptr) {
        EXPECT_THROW(DecodeBase64(c.text, out, "fixture"), ReadError) << c.text;
        return;
    }
    DecodeBase64(c.text, out, "fixture");
    EXPECT_EQ(std::string(out.begin(), out.end()), c.decoded) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decoding,
    ::testing::Values(Base64Case{"", ""}, Base64Case{"TWFu", "Man"},
                      Base64Case{"TWFuTWFu", "ManMan"}, Base64Case{"TWE=", "Ma"},
                      Base64Case{"TQ==", "M"}, Base64Case{"TWE", "Ma"},  // unpadded
                      Base64Case{"TW\nFu\r\n TWE=", "ManMa"},            // white space anywhere
                      Base64Case{"  TWFu  ", "Man"}, Base64Case{"TWF!", nullptr},
                      Base64Case{"TWFuT", nullptr},     // one symbol left over
                      Base64Case{"TQ=", nullptr},       // padding short
                      Base64Case{"TQ===", nullptr},     // padding long
                      Base64Case{"TQ==TWFu", nullptr},  // data after padding
                      Base64Case{"TWFu=", nullptr},     // padding after a whole quad
                      Base64Case{"TWFu====", nullptr},  // a quad of padding alone
                      Base64Case{"TQ=\n=", "M"},        // white space inside the padding
                      Base64Case{"TWE=\r\n", "Ma"},     // and after it
                      Base64Case{"TWFu-_", nullptr}));  // the URL alphabet is not base64 here

}  // namespace
}  // namespace hostkit
