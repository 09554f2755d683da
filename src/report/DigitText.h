#pragma once

// The digit-writing pieces of the number patterns, inline so that a call with a pattern known at
// compile time becomes straight-line code for that pattern.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/DecimalSeparator.h"

namespace msexport::digits {

inline constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

inline constexpr std::uint32_t kEightDigitLimit = 100'000'000;

inline std::uint64_t DigitPair(std::uint32_t value) {
    std::uint16_t pair = 0;
    std::memcpy(&pair, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
    return pair;
}

// A value below 10^8 as its eight digits with zeros in front, the first digit in the lowest byte.
inline std::uint64_t EightDigitTexts(std::uint32_t value) {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value % 10000;
    return DigitPair(high / 100) | DigitPair(high % 100) << 16 | DigitPair(low / 100) << 32 |
           DigitPair(low % 100) << 48;
}

// A value below 10^8 with at least minDigits digits, zero-padded. The digits are put together in
// a register and stored at once, shifted past the unwanted zeros: in a spectrum the number of
// digits changes from value to value, and branches on it would mostly be mispredicted. Stores 8
// bytes whatever the count.
inline char* WriteShortWhole(char* out, std::uint32_t value, int minDigits) {
    static_assert(std::endian::native == std::endian::little,
                  "digit texts are built low byte first");
    std::uint64_t texts = EightDigitTexts(value);
    // The low half of a digit's byte is its value, so the first non-zero digit is the lowest set
    // bit of the low halves.
    constexpr std::uint64_t kDigitValues = 0x0F0F'0F0F'0F0F'0F0FULL;
    const int leadingZeros = std::countr_zero(texts & kDigitValues) / 8;
    // Zero still has its one digit; a shift by 64 would be undefined.
    const int count = std::max({8 - leadingZeros, minDigits, 1});
    texts >>= 8 * (8 - count);
    std::memcpy(out, &texts, sizeof texts);
    return out + count;
}

// Exactly `count` digits, leading zeros included, two at a time.
template <int count, typename Unsigned>
char* WriteFixedDigits(char* out, Unsigned value) {
    int position = count;
    while (position >= 2) {
        position -= 2;
        std::memcpy(out + position, &kDigitPairs[static_cast<std::size_t>(value % 100) * 2], 2);
        value = static_cast<Unsigned>(value / 100);
    }
    if (position == 1) {
        out[0] = static_cast<char>('0' + value);
    }
    return out + count;
}

inline char* WriteMark(char* out, DecimalMark mark) {
    // A fixed-width copy is cheaper than a variable one; the spare bytes are overwritten next.
    std::memcpy(out, mark.Bytes(), DecimalMark::kMaxBytes);
    return out + mark.Text().size();
}

}  // namespace msexport::digits
