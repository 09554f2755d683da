#pragma once

#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ArrayEncoding.h"
#include "EncodeBase64.h"
#include "SpillFile.h"

namespace hostkit::simulator {

// Base64 text of a binary data array whose values arrive in pieces, kept in a spill file: its
// length, which the mzML file states first, is known only at the end. Numpress needs a whole
// array, so only plain and zlib storage are offered.
class StreamingArrayEncoder {
  public:
    StreamingArrayEncoder(FloatWidth width, bool zlib, SpillFile& text);
    ~StreamingArrayEncoder();
    StreamingArrayEncoder(const StreamingArrayEncoder&) = delete;
    StreamingArrayEncoder& operator=(const StreamingArrayEncoder&) = delete;

    void Add(std::span<const double> values);
    void Finish();
    std::uint64_t EncodedLength() const { return encodedLength_; }

  private:
    void Store(std::span<const std::byte> bytes);
    void Deflate(std::span<const std::byte> bytes, int flush);
    void Emit(std::span<const std::byte> bytes);

    FloatWidth width_;
    bool zlib_;
    SpillFile& text_;
    z_stream stream_{};
    Base64Encoder base64_;
    std::vector<float> floats_;
    std::vector<unsigned char> deflated_;
    std::string pending_;
    std::uint64_t encodedLength_ = 0;
};

}  // namespace hostkit::simulator
