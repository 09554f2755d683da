#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace hostkit {

// A zlib stream decoder kept for the life of an acquisition, so each array reuses its state and
// the output buffer instead of allocating anew.
class Inflater {
  public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The whole of `input` must be one complete zlib stream; `expectedSize` is a first guess of the
    // output size and `maximumSize` a hard limit, so a hostile stream cannot exhaust memory.
    // ReadError (with the context) on a broken, truncated or over-long stream.
    void Inflate(std::span<const std::uint8_t> input, std::size_t expectedSize,
                 std::size_t maximumSize, std::vector<std::uint8_t>& out, std::string_view context);

  private:
    z_stream stream_{};
};

}  // namespace hostkit
