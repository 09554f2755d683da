#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace hostkit::simulator {

// Incremental SHA-1, enough to seal an indexed mzML file: its checksum covers every byte up to the
// checksum element, so the digest has to be built while the file streams out.
class Sha1 {
  public:
    using Digest = std::array<std::uint8_t, 20>;

    void Update(std::span<const std::byte> data);
    Digest Finish();

    static std::string ToHex(const Digest& digest);

  private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 5> state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                        0xC3D2E1F0u};
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace hostkit::simulator
