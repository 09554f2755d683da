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

// The most values `textBytes` of an element can decode to in any accepted encoding: base64 carries
// 3 bytes in 4 characters, zlib expands at most by its largest factor, numpress pic can store a
// value in half a byte.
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

    // The first values of an array that decoded whole before: at least `wanted` where it holds that
    // many (a few more may come). False for numpress, which decodes only whole.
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
