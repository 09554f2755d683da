#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Inflater.h"

namespace hostkit {

enum class ArrayRole { Unknown, Mz, Intensity, Time };
enum class ArrayNumbers { Unknown, Float32, Float64, Integer };
enum class ArrayNumpress { None, Linear, Pic, Slof };
enum class TimeUnit { Unknown, Seconds, Minutes, Other };

// One binaryDataArray as its cvParams and attributes describe it; `base64` points into the
// element's buffer.
struct BinaryArrayDescription {
    ArrayRole role = ArrayRole::Unknown;
    ArrayNumbers numbers = ArrayNumbers::Unknown;
    bool zlib = false;
    bool compressionNamed = false;
    ArrayNumpress numpress = ArrayNumpress::None;
    TimeUnit timeUnit = TimeUnit::Unknown;
    std::optional<std::int64_t> arrayLength;
    std::string_view base64;
};

// The most values that `textBytes` of an element can decode to in any encoding the reader
// accepts: base64 carries 3 bytes in 4 characters, zlib expands them at most by its largest
// factor, and numpress pic stores a value in as little as half a byte.
constexpr std::uint64_t MostValuesEncodedIn(std::uint64_t textBytes) {
    return textBytes / 4 * 3 * kZlibLargestExpansion * 2 + 2;
}

void ApplyArrayParam(BinaryArrayDescription& array, std::string_view accession,
                     std::string_view unitAccession, std::string_view unitName);

// Decodes arrays into doubles through buffers kept between calls. ReadError (with the context)
// for broken base64 or zlib, unknown encodings, and a value count other than `expectedCount`.
class ArrayDecoder {
  public:
    void Decode(const BinaryArrayDescription& array, std::size_t expectedCount,
                std::vector<double>& out, std::string_view context);

    // The first values of an array that decoded whole before, without the rest: at least `wanted`
    // where the array holds that many (a few more may come). False for numpress arrays, which
    // decode only whole.
    bool DecodePrefix(const BinaryArrayDescription& array, std::size_t wanted,
                      std::vector<double>& out, std::string_view context);

  private:
    void DecodeNumpress(const BinaryArrayDescription& array, std::span<const std::uint8_t> bytes,
                        std::size_t expectedCount, std::vector<double>& out,
                        std::string_view context);

    std::vector<std::uint8_t> encoded_;
    std::vector<std::uint8_t> inflated_;
    Inflater inflater_;
    PrefixInflater prefixInflater_;
};

}  // namespace hostkit
