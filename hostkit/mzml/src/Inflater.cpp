#include "Inflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

// Deflate expands at most about 1032 to 1, so a declared size never allocates more than that.
constexpr std::size_t kLargestExpansion = 1032;

[[noreturn]] void FailZlib(std::string_view context, const std::string& cause) {
    throw ReadError(std::string(context) + ": broken zlib data: " + cause);
}

}  // namespace

Inflater::Inflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (decompressor_ == nullptr) {
        throw ReadError("zlib: cannot initialise a decoder");
    }
}

Inflater::~Inflater() {
    libdeflate_free_decompressor(decompressor_);
}

void Inflater::Inflate(std::span<const std::uint8_t> input, std::size_t maximumSize,
                       std::vector<std::uint8_t>& out, std::string_view context) {
    const std::size_t room = std::min(maximumSize, input.size() * kLargestExpansion + 64);
    out.resize(room);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        decompressor_, input.data(), input.size(), out.data(), room, &consumed, &produced);
    switch (result) {
        case LIBDEFLATE_SUCCESS:
            break;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            FailZlib(context, "more data than the array can hold");
        case LIBDEFLATE_BAD_DATA:
        case LIBDEFLATE_SHORT_OUTPUT:
            FailZlib(context, "not a complete zlib stream");
    }
    if (consumed != input.size()) {
        FailZlib(context, "bytes after the end of the stream");
    }
    out.resize(produced);
}

}  // namespace hostkit
