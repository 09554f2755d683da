/*
 * Inflates zlib data held in memory into a byte vector, in two ways. Inflater uses libdeflate and
 * demands that the input is exactly one complete stream, while PrefixInflater uses zlib and stops
 * once it has the first `wanted` bytes. Both keep their decoder from call to call and report
 * broken data as a ReadError.
 */
#include "Inflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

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
    // The room is bounded by what the input could expand to, so a short input does not allocate
    // the whole maximum.
    const std::size_t room = std::min(maximumSize, input.size() * kZlibLargestExpansion + 64);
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

PrefixInflater::~PrefixInflater() {
    if (started_) {
        inflateEnd(&stream_);
    }
}

void PrefixInflater::Inflate(std::span<const std::uint8_t> input, std::size_t wanted,
                             std::vector<std::uint8_t>& out, std::string_view context) {
    if (!started_) {
        if (inflateInit(&stream_) != Z_OK) {
            throw ReadError("zlib: cannot initialise a decoder");
        }
        started_ = true;
    }
    if (input.size() > std::numeric_limits<uInt>::max() ||
        wanted > std::numeric_limits<uInt>::max()) {
        FailZlib(context, "stream too long");
    }
    // Drops whatever the last call left, which may have stopped in mid-stream or failed.
    inflateReset(&stream_);
    out.resize(wanted);
    stream_.next_in = const_cast<Bytef*>(input.data());  // zlib's API is not const-correct
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(wanted);
    // Input that ends too early makes inflate report a status other than Z_OK once it can get no
    // further, so the loop cannot spin. With `wanted` 0 nothing is inflated or checked.
    while (stream_.avail_out != 0) {
        const int status = inflate(&stream_, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END) {
            break;
        }
        if (status != Z_OK) {
            FailZlib(context, stream_.msg != nullptr ? stream_.msg : "inflate failed");
        }
    }
    // A stream that ends early gives a shorter result: with 100 wanted and 60 in the stream, 40
    // remain in avail_out and 60 bytes are kept.
    out.resize(wanted - stream_.avail_out);
}

}  // namespace hostkit
