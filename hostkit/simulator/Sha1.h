#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <openssl/types.h>

namespace hostkit::simulator {

// Incremental SHA-1: an indexed mzML file's checksum covers every byte up to its own element, so
// it is built while the file streams out. Throws std::runtime_error if the digest fails.
class Sha1 {
  public:
    using Digest = std::array<std::uint8_t, 20>;

    Sha1();
    ~Sha1();
    Sha1(const Sha1&) = delete;
    Sha1& operator=(const Sha1&) = delete;

    void Update(std::span<const std::byte> data);
    Digest Finish();

    static std::string ToHex(const Digest& digest);

  private:
    struct FreeContext {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, FreeContext> context_;
};

}  // namespace hostkit::simulator
