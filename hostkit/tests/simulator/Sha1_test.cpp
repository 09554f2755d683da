/*
 * Hashes messages with known digests through Sha1, splitting each into pieces of several sizes, so
 * that both the digest and the buffering between Update calls are checked.
 */
#include "Sha1.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace hostkit::simulator {
namespace {

// The piece size must be above 0 or the loop would never advance. The last piece is cut to what
// remains of the message.
std::string HexOf(std::string_view message, std::size_t piece) {
    Sha1 hash;
    for (std::size_t at = 0; at < message.size(); at += piece) {
        hash.Update(std::as_bytes(std::span(message.substr(at, piece))));
    }
    return Sha1::ToHex(hash.Finish());
}

struct Vector {
    std::string message;
    const char* digest;
};

// Published test vectors, among them lengths on either side of the padding boundary (55, 56 and
// 64 bytes), fed whole and in pieces that straddle the 64-byte blocks.
TEST(Sha1Test, MatchesPublishedVectorsWhateverThePieces) {
    // Padding needs at least 9 bytes, so 55 bytes still fit one 64-byte block while 56 spill into
    // a second.
    const Vector vectors[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {std::string(56, 'a'), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Vector& v : vectors) {
        // The size plus one feeds the whole message in one call and is never 0.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64},
                                        std::size_t{100}, v.message.size() + 1}) {
            EXPECT_EQ(HexOf(v.message, piece), v.digest)
                << "length " << v.message.size() << ", pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace hostkit::simulator
