/*
 * Turns bytes into padded base64 appended to a string, in one call or piece by piece. The
 * piecewise encoder passes complete groups of three to the one-call function and holds back the
 * one or two bytes left over, so padding appears only when Finish flushes them. Finish must
 * therefore follow the last Feed of a stream.
 */
#include "EncodeBase64.h"

#include <cstdint>

namespace hostkit::simulator {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void EncodeGroups(const std::uint8_t* in, std::size_t groups, char* out) {
    for (std::size_t g = 0; g < groups; ++g, in += 3, out += 4) {
        const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        out[0] = kAlphabet[v >> 18];
        out[1] = kAlphabet[(v >> 12) & 0x3F];
        out[2] = kAlphabet[(v >> 6) & 0x3F];
        out[3] = kAlphabet[v & 0x3F];
    }
}

// Needs a size of 1 or 2; absent bytes count as zero bits and are not read. The single byte 0x4D
// gives indices 19 and 16, hence "TQ==".
void EncodeTail(const std::uint8_t* in, std::size_t size, char* out) {
    const std::uint32_t v =
        (std::uint32_t{in[0]} << 16) | (size > 1 ? std::uint32_t{in[1]} << 8 : 0u);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 0x3F];
    out[2] = size > 1 ? kAlphabet[(v >> 6) & 0x3F] : '=';
    out[3] = '=';
}

}  // namespace

void EncodeBase64(std::span<const std::byte> data, std::string& out) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(data.data());
    const std::size_t groups = data.size() / 3;
    const std::size_t tail = data.size() % 3;
    const std::size_t start = out.size();
    // Growing the string may move its buffer, so `data` must not point into `out`.
    out.resize(start + Base64Length(data.size()));
    EncodeGroups(in, groups, out.data() + start);
    if (tail > 0) {
        EncodeTail(in + 3 * groups, tail, out.data() + start + 4 * groups);
    }
}

void Base64Encoder::Feed(std::span<const std::byte> data, std::string& out) {
    // Ends with either nothing held or no data left, so the leftover loop below starts from an
    // empty carry and stores at most two bytes.
    while (carrySize_ > 0 && carrySize_ < 3 && !data.empty()) {
        if (carrySize_ == 2) {
            const std::array<std::byte, 3> group{carry_[0], carry_[1], data[0]};
            EncodeBase64(group, out);
            carrySize_ = 0;
        } else {
            carry_[carrySize_++] = data[0];
        }
        data = data.subspan(1);
    }
    const std::size_t whole = data.size() / 3 * 3;
    EncodeBase64(data.first(whole), out);
    for (const std::byte b : data.subspan(whole)) {
        carry_[carrySize_++] = b;
    }
}

void Base64Encoder::Finish(std::string& out) {
    // Appends nothing when no bytes are held; the reset then readies the encoder for another
    // stream.
    EncodeBase64(std::span(carry_.data(), carrySize_), out);
    carrySize_ = 0;
}

}  // namespace hostkit::simulator
