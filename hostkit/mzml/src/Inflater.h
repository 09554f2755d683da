#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <zlib.h>

struct libdeflate_decompressor;

namespace hostkit {

// Deflate expands at most about 1032 to 1, so a declared size never allocates more than that.
inline constexpr std::size_t kZlibLargestExpansion = 1032;

// Inflates whole zlib streams in one call into a buffer sized from what the array declares; the
// decompressor is kept for the life of its decoder.
class Inflater {
  public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // `input` must be exactly one zlib stream of at most `maximumSize` bytes, so a hostile stream
    // cannot exhaust memory. ReadError (with the context) on a broken, truncated or over-long
    // stream, or bytes after its end.
    void Inflate(std::span<const std::uint8_t> input, std::size_t maximumSize,
                 std::vector<std::uint8_t>& out, std::string_view context);

  private:
    libdeflate_decompressor* decompressor_ = nullptr;
};

// The first bytes of a zlib stream that inflated whole before: zlib can stop early, a whole-buffer
// inflater cannot.
class PrefixInflater {
  public:
    PrefixInflater() = default;
    ~PrefixInflater();
    PrefixInflater(const PrefixInflater&) = delete;
    PrefixInflater& operator=(const PrefixInflater&) = delete;

    // At most `wanted` bytes, fewer only where the stream holds fewer. ReadError on a broken
    // stream.
    void Inflate(std::span<const std::uint8_t> input, std::size_t wanted,
                 std::vector<std::uint8_t>& out, std::string_view context);

  private:
    z_stream stream_{};
    bool started_ = false;
};

}  // namespace hostkit
