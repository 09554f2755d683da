/*
 * Wraps an OpenSSL digest context: the constructor starts it, Update feeds it bytes in order, and
 * Finish takes the result.
 */
#include "Sha1.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace hostkit::simulator {

void Sha1::FreeContext::operator()(EVP_MD_CTX* context) const {
    EVP_MD_CTX_free(context);
}

Sha1::Sha1() : context_(EVP_MD_CTX_new()) {
    // A null context is caught first, so the initialisation never receives one.
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha1(), nullptr) != 1) {
        throw std::runtime_error("cannot start a SHA-1 digest");
    }
}

Sha1::~Sha1() = default;

void Sha1::Update(std::span<const std::byte> data) {
    if (EVP_DigestUpdate(context_.get(), data.data(), data.size()) != 1) {
        throw std::runtime_error("SHA-1 digest failed");
    }
}

// Ends the context for good: nothing here starts it again, so Update must not follow.
Sha1::Digest Sha1::Finish() {
    Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1 || size != digest.size()) {
        throw std::runtime_error("SHA-1 digest failed");
    }
    return digest;
}

std::string Sha1::ToHex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        // High half first: 0xA3 becomes "a3".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace hostkit::simulator
