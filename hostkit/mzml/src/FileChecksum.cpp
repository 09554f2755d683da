/*
 * Hashes the first `length` bytes of a source with OpenSSL, in pieces of at most 4 MiB, and
 * compares the digest as lower-case hex with the expected text. A malformed expectation, an
 * OpenSSL failure and data that ends before `length` all give false, the same answer as a
 * mismatch.
 */
#include "FileChecksum.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>

namespace hostkit {
namespace {

constexpr std::size_t kChunk = std::size_t{4} << 20;
constexpr std::size_t kSha1Bytes = 20;

struct FreeDigest {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string LowerHex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // High half first, so the byte 0xA9 becomes "a9".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

bool ChecksumMatches(const ByteSource& source, std::uint64_t length, std::string_view expectedHex) {
    if (expectedHex.size() != 2 * kSha1Bytes) {
        return false;
    }
    const std::unique_ptr<EVP_MD_CTX, FreeDigest> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) {
        return false;
    }
    // No larger than the data itself; with `length` 0 the loop is skipped and the digest is that
    // of no bytes.
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, length)), '\0');
    for (std::uint64_t offset = 0; offset < length;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - offset));
        // A read may give less than asked, so just `got` bytes are hashed and the offset moves by
        // as many. Without the test for 0, data ending early would keep the loop running forever.
        const std::size_t got = source.ReadAt(offset, std::span(buffer).first(want));
        if (got == 0 || EVP_DigestUpdate(context.get(), buffer.data(), got) != 1) {
            return false;
        }
        offset += got;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &size) != 1 || size != kSha1Bytes) {
        return false;
    }
    return LowerHex(digest.data(), size) == Lowered(expectedHex);
}

}  // namespace hostkit
