#include "Inflater.h"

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

Inflater::Inflater() {
    if (inflateInit(&stream_) != Z_OK) {
        throw ReadError("zlib: cannot initialise a decoder");
    }
}

Inflater::~Inflater() {
    inflateEnd(&stream_);
}

void Inflater::Inflate(std::span<const std::uint8_t> input, std::size_t expectedSize,
                       std::size_t maximumSize, std::vector<std::uint8_t>& out,
                       std::string_view context) {
    if (input.size() > std::numeric_limits<uInt>::max()) {
        FailZlib(context, "stream too long");
    }
    inflateReset(&stream_);
    // zlib expands at most about 1032 to 1, so a declared size never allocates more than that.
    out.resize(std::min({expectedSize, maximumSize, input.size() * 1032}) + 64);
    stream_.next_in = const_cast<Bytef*>(input.data());  // zlib's API is not const-correct
    stream_.avail_in = static_cast<uInt>(input.size());
    std::size_t produced = 0;
    for (;;) {
        if (produced > maximumSize) {
            FailZlib(context, "more data than the array can hold");
        }
        if (produced == out.size()) {
            out.resize(out.size() * 2);
        }
        const std::size_t room =
            std::min<std::size_t>(out.size() - produced, std::numeric_limits<uInt>::max());
        stream_.next_out = out.data() + produced;
        stream_.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream_, Z_NO_FLUSH);
        produced += room - stream_.avail_out;
        if (status == Z_STREAM_END) {
            break;
        }
        if (status == Z_BUF_ERROR && stream_.avail_in == 0 && stream_.avail_out != 0) {
            FailZlib(context, "stream ends early");
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            FailZlib(context, stream_.msg != nullptr ? stream_.msg : "inflate failed");
        }
    }
    if (produced > maximumSize) {
        FailZlib(context, "more data than the array can hold");
    }
    if (stream_.avail_in != 0) {
        FailZlib(context, "bytes after the end of the stream");
    }
    out.resize(produced);
}

}  // namespace hostkit
