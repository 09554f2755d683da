/*
 * Turns doubles into the text of a binary array piece by piece, so the whole array need not be in
 * memory. Add narrows the values if asked, Store optionally routes them through zlib, and Emit
 * encodes the bytes as base64 into the spill file while encodedLength_ counts the characters.
 * Finish must come last, after every Add.
 */
#include "StreamingArrayEncoder.h"

#include <stdexcept>

namespace hostkit::simulator {

namespace {

constexpr std::size_t kDeflateChunk = std::size_t{64} * 1024;

std::runtime_error ZlibFailure(int status) {
    return std::runtime_error("zlib compression of a chromatogram failed with status " +
                              std::to_string(status));
}

}  // namespace

// The spill file is held by reference and must outlive the encoder's use. If deflateInit fails,
// the destructor does not run, so deflateEnd is not called on a stream that was never set up.
StreamingArrayEncoder::StreamingArrayEncoder(FloatWidth width, bool zlib, SpillFile& text)
    : width_(width), zlib_(zlib), text_(text) {
    if (zlib_) {
        const int status = deflateInit(&stream_, Z_DEFAULT_COMPRESSION);
        if (status != Z_OK) {
            throw ZlibFailure(status);
        }
        deflated_.resize(kDeflateChunk);
    }
}

StreamingArrayEncoder::~StreamingArrayEncoder() {
    if (zlib_) {
        deflateEnd(&stream_);
    }
}

void StreamingArrayEncoder::Add(std::span<const double> values) {
    if (width_ == FloatWidth::Bits64) {
        Store(std::as_bytes(values));
        return;
    }
    floats_.assign(values.begin(), values.end());
    Store(std::as_bytes(std::span(floats_)));
}

void StreamingArrayEncoder::Finish() {
    if (zlib_) {
        // The compressor must end before base64_ does, because the bytes it releases still have to
        // be encoded.
        Deflate({}, Z_FINISH);
    }
    base64_.Finish(pending_);
    encodedLength_ += pending_.size();
    text_.Write(pending_.data(), pending_.size());
    pending_.clear();
}

void StreamingArrayEncoder::Store(std::span<const std::byte> bytes) {
    if (zlib_) {
        Deflate(bytes, Z_NO_FLUSH);
    } else {
        Emit(bytes);
    }
}

void StreamingArrayEncoder::Deflate(std::span<const std::byte> bytes, int flush) {
    // zlib's interface is not const-correct; it does not write through next_in.
    stream_.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    int status = Z_OK;
    do {
        stream_.next_out = deflated_.data();
        stream_.avail_out = static_cast<uInt>(deflated_.size());
        status = deflate(&stream_, flush);
        // Z_BUF_ERROR is let through: it only means no progress was possible, as when the previous
        // pass filled the output exactly and nothing was left.
        if (status == Z_STREAM_ERROR) {
            throw ZlibFailure(status);
        }
        Emit(std::as_bytes(std::span(deflated_.data(), deflated_.size() - stream_.avail_out)));
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

// pending_ is emptied after each write, so its size is exactly the newly encoded text and nothing
// is counted twice.
void StreamingArrayEncoder::Emit(std::span<const std::byte> bytes) {
    base64_.Feed(bytes, pending_);
    encodedLength_ += pending_.size();
    text_.Write(pending_.data(), pending_.size());
    pending_.clear();
}

}  // namespace hostkit::simulator
