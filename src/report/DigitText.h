#pragma once

// The digit-writing pieces of the number patterns, inline so that a call with a pattern known at
// compile time becomes straight-line code for that pattern.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "report/DecimalMark.h"

namespace msexport::digits {

inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::uint32_t kFourDigitLimit = 10'000;
inline constexpr std::uint32_t kEightDigitLimit = 100'000'000;

// Every value below 10^4 as its four digits with zeros in front, the first digit in the lowest
// byte. One look-up gives what would take two divisions and two pair look-ups, and the 40 KB
// are small enough to stay in the core's caches while a report is written.
inline constexpr std::array<std::uint32_t, kFourDigitLimit> kDigitQuads = [] {
    static_assert(std::endian::native == std::endian::little,
                  "digit texts are built low byte first");
    std::array<std::uint32_t, kFourDigitLimit> quads{};
    for (std::uint32_t i = 0; i < kFourDigitLimit; ++i) {
        std::uint32_t quad = 0;
        for (std::uint32_t rest = i, byte = 0; byte < 4; ++byte, rest /= 10) {
            quad |= ('0' + rest % 10) << (8 * (3 - byte));
        }
        quads[i] = quad;
    }
    return quads;
}();

// A value below 10^8 as its eight digits with zeros in front, the first digit in the lowest byte.
inline std::uint64_t EightDigitTexts(std::uint32_t value) {
    return kDigitQuads[value / kFourDigitLimit] |
           std::uint64_t{kDigitQuads[value % kFourDigitLimit]} << 32;
}

// A value below 10^8 with at least minDigits digits, zero-padded. The digits are put together in
// a register and stored at once, shifted past the unwanted zeros: in a spectrum the number of
// digits changes from value to value, and branches on it would mostly be mispredicted. Stores 8
// bytes whatever the count.
inline char* WriteShortWhole(char* out, std::uint32_t value, int minDigits) {
    std::uint64_t texts = EightDigitTexts(value);
    // The low half of a digit's byte is its value, so the first non-zero digit is the lowest set
    // bit of the low halves. The last digit counts whatever its value, so zero keeps one digit.
    constexpr std::uint64_t kDigitValues = 0x0F0F'0F0F'0F0F'0F0FULL;
    constexpr std::uint64_t kLastDigit = std::uint64_t{1} << 56;
    const auto zeroBits =
        static_cast<unsigned>(std::countr_zero((texts & kDigitValues) | kLastDigit)) & ~7U;
    const unsigned kept = std::max(64 - zeroBits, 8 * static_cast<unsigned>(minDigits));
    texts >>= 64 - kept;
    std::memcpy(out, &texts, sizeof texts);
    return out + kept / 8;
}

// Exactly `count` digits of a value below 10^count, leading zeros included, for a count of 1 to
// 4. Stores 4 bytes whatever the count.
template <int count, typename Unsigned>
char* WriteFixedDigits(char* out, Unsigned value) {
    static_assert(count >= 1 && count <= 4, "one look-up holds four digits");
    const std::uint32_t texts = kDigitQuads[static_cast<std::size_t>(value)] >> (8 * (4 - count));
    std::memcpy(out, &texts, sizeof texts);
    return out + count;
}

inline char* WriteMark(char* out, DecimalMark mark) {
    // A fixed-width copy is cheaper than a variable one; the spare bytes are overwritten next.
    std::memcpy(out, mark.Bytes(), DecimalMark::kMaxBytes);
    return out + mark.Text().size();
}

}  // namespace msexport::digits
