/*
 * Encodes an array in up to three steps: store the values as bytes, deflate them if asked, then
 * append them as base64. Each step hands the next a view, into the caller's values or a member
 * buffer, so a view lasts only until that memory is written again. Storing also puts the decoded
 * values back into the caller's array.
 */
#include "ArrayEncoder.h"

#include <zlib.h>

#include <libmsnumpress/MSNumpress.hpp>
#include <stdexcept>
#include <string>

#include "EncodeBase64.h"

namespace hostkit::simulator {

namespace numpress = ms::numpress::MSNumpress;

ArrayEncoder::ArrayEncoder(ArrayEncoding encoding) : encoding_(encoding) {}

void ArrayEncoder::Encode(std::span<double> values, std::string& out) {
    std::span<const unsigned char> bytes = StoreValues(values);
    if (UsesZlib(encoding_.compression)) {
        bytes = Deflate(bytes);
    }
    EncodeBase64(std::as_bytes(bytes), out);
}

std::span<const unsigned char> ArrayEncoder::StoreValues(std::span<double> values) {
    if (IsNumpress(encoding_.compression)) {
        return StoreNumpress(values);
    }
    if (encoding_.width == FloatWidth::Bits64) {
        // A view of the caller's own memory: nothing is copied or rounded, and `values` must stay
        // unchanged until the base64 is written.
        return {reinterpret_cast<const unsigned char*>(values.data()), values.size_bytes()};
    }
    floats_.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        floats_[i] = static_cast<float>(values[i]);
        // 0.1 comes back as about 0.10000000149, the 32-bit value widened again.
        values[i] = floats_[i];
    }
    return {reinterpret_cast<const unsigned char*>(floats_.data()), floats_.size() * sizeof(float)};
}

// For 100 values the buffer is 8 + 500 + 8 = 516 bytes; `size` then says how many of them were
// used.
std::span<const unsigned char> ArrayEncoder::StoreNumpress(std::span<double> values) {
    // Sizes from the library's documented worst cases, plus a margin for its header.
    numpress_.resize(8 + values.size() * 5 + 8);
    std::size_t size = 0;
    std::size_t decoded = 0;
    switch (encoding_.compression) {
        case Compression::Linear:
        case Compression::LinearZlib:
            size = numpress::encodeLinear(
                values.data(), values.size(), numpress_.data(),
                numpress::optimalLinearFixedPoint(values.data(), values.size()));
            // Decoding over the input works because the encoded bytes already sit in `numpress_`.
            decoded = numpress::decodeLinear(numpress_.data(), size, values.data());
            break;
        case Compression::Pic:
        case Compression::PicZlib:
            size = numpress::encodePic(values.data(), values.size(), numpress_.data());
            decoded = numpress::decodePic(numpress_.data(), size, values.data());
            break;
        case Compression::Slof:
        case Compression::SlofZlib:
            size =
                numpress::encodeSlof(values.data(), values.size(), numpress_.data(),
                                     numpress::optimalSlofFixedPoint(values.data(), values.size()));
            decoded = numpress::decodeSlof(numpress_.data(), size, values.data());
            break;
        default:
            throw std::logic_error("numpress store asked for a non-numpress compression");
    }
    // With too few values decoded, the tail of `values` would still hold the input, not what a
    // reader gets.
    if (decoded != values.size()) {
        throw std::runtime_error("numpress " + std::string(CompressionName(encoding_.compression)) +
                                 " round trip gave " + std::to_string(decoded) + " values for " +
                                 std::to_string(values.size()));
    }
    return {numpress_.data(), size};
}

std::span<const unsigned char> ArrayEncoder::Deflate(std::span<const unsigned char> bytes) {
    // `size` goes in as the buffer's capacity, zlib's worst case for this input, and comes back as
    // the length used, so the view may be shorter than `deflated_`.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    deflated_.resize(size);
    const int status = compress2(deflated_.data(), &size, bytes.data(),
                                 static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
    if (status != Z_OK) {
        throw std::runtime_error("zlib compression failed with status " + std::to_string(status));
    }
    return {deflated_.data(), size};
}

}  // namespace hostkit::simulator
