/*
 * Computes SHA-1 over input that arrives in pieces of any size. Update feeds whole 64-byte blocks
 * to Compress and keeps the remainder in pending_, and Finish sends the padding through the same
 * path. Between calls pendingSize_ stays below 64. The state is not reset after Finish, so one
 * object serves one message.
 */
#include "Sha1.h"

#include <bit>
#include <cstring>
#include <utility>

namespace hostkit::simulator {

namespace {

std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The 80 rounds written out in groups of one function each, with the message schedule kept in a
// 16-word ring; the straightforward loop with a branch per round runs at a fraction of the speed,
// and the hash sits on the path of every byte written.
template <int Round>
inline void Step(std::uint32_t a, std::uint32_t& b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t& e, std::uint32_t w) {
    std::uint32_t f = 0;
    std::uint32_t k = 0;
    if constexpr (Round < 20) {
        // Picks the bit of c where b is set and the bit of d elsewhere, without needing the
        // complement of b.
        f = d ^ (b & (c ^ d));
        k = 0x5A827999u;
    } else if constexpr (Round < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
    } else if constexpr (Round < 60) {
        // Majority: a result bit is set when at least two of b, c and d have it set.
        f = (b & c) | (d & (b | c));
        k = 0x8F1BBCDCu;
    } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
    }
    // Only e and b change. Instead of shifting all five words along after a round, the caller
    // passes them in rotated order to the next one.
    e += std::rotl(a, 5) + f + k + w;
    b = std::rotl(b, 30);
}

// Rounds must be requested in ascending order, since each one from 16 on overwrites the word from
// 16 rounds earlier. Round 16 has i = 0 and reads slots 13, 8, 2 and 0, which hold the words of
// rounds 13, 8, 2 and 0.
template <int Round>
inline std::uint32_t Schedule(std::array<std::uint32_t, 16>& w) {
    if constexpr (Round >= 16) {
        constexpr int i = Round & 15;
        w[i] = std::rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i], 1);
    }
    return w[Round & 15];
}

// Five rounds rotate the roles of the five working words back to where they started.
template <int Round>
inline void FiveRounds(std::array<std::uint32_t, 5>& v, std::array<std::uint32_t, 16>& w) {
    Step<Round>(v[0], v[1], v[2], v[3], v[4], Schedule<Round>(w));
    Step<Round + 1>(v[4], v[0], v[1], v[2], v[3], Schedule<Round + 1>(w));
    Step<Round + 2>(v[3], v[4], v[0], v[1], v[2], Schedule<Round + 2>(w));
    Step<Round + 3>(v[2], v[3], v[4], v[0], v[1], Schedule<Round + 3>(w));
    Step<Round + 4>(v[1], v[2], v[3], v[4], v[0], Schedule<Round + 4>(w));
}

// The comma fold runs its groups left to right, which Schedule relies on. Groups 0 to 15 start at
// rounds 0, 5 and so on up to 75, and the last ends at round 79.
template <int... Groups>
inline void AllRounds(std::array<std::uint32_t, 5>& v, std::array<std::uint32_t, 16>& w,
                      std::integer_sequence<int, Groups...>) {
    (FiveRounds<Groups * 5>(v, w), ...);
}

}  // namespace

void Sha1::Compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 16> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = LoadBigEndian(block + 4 * i);
    }
    std::array<std::uint32_t, 5> v = state_;
    AllRounds(v, w, std::make_integer_sequence<int, 16>());
    for (std::size_t i = 0; i < 5; ++i) {
        state_[i] += v[i];
    }
}

void Sha1::Update(std::span<const std::byte> data) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t size = data.size();
    totalBytes_ += size;
    // Tops up a partial block first. With 60 bytes pending and 100 arriving, 4 complete the block,
    // 64 are compressed directly from the input and 32 are left pending.
    if (pendingSize_ > 0) {
        const std::size_t take = std::min(size, pending_.size() - pendingSize_);
        std::memcpy(pending_.data() + pendingSize_, bytes, take);
        pendingSize_ += take;
        bytes += take;
        size -= take;
        if (pendingSize_ < pending_.size()) {
            return;
        }
        Compress(pending_.data());
        pendingSize_ = 0;
    }
    for (; size >= 64; bytes += 64, size -= 64) {
        Compress(bytes);
    }
    std::memcpy(pending_.data(), bytes, size);
    pendingSize_ = size;
}

Sha1::Digest Sha1::Finish() {
    // Taken before the padding goes through Update, which adds to totalBytes_.
    const std::uint64_t bitLength = totalBytes_ * 8;
    std::array<std::uint8_t, 72> tail{};
    tail[0] = 0x80;
    // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes pending the padding is
    // 53, giving one block; with 60 it is also 60, giving two. The longest tail occurs at 56
    // pending: 64 + 8 = 72, the size of the array.
    const std::size_t padding = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
    for (std::size_t i = 0; i < 8; ++i) {
        // The length goes in big-endian order, highest byte first.
        tail[padding + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
    }
    Update(std::as_bytes(std::span(tail.data(), padding + 8)));
    Digest digest{};
    for (std::size_t i = 0; i < state_.size(); ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

std::string Sha1::ToHex(const Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * digest.size());
    for (const std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

}  // namespace hostkit::simulator
