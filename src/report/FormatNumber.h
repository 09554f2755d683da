#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/DecimalMark.h"
#include "report/DigitText.h"
#include "report/NumberPattern.h"

namespace msexport {

// Rules shared by every entry below:
// - digits are those of the exact binary value, rounded to the pattern's decimals with halves
//   away from zero (0.03125f with four decimals gives 0.0313);
// - the integer part is zero-padded to the pattern's minimum and otherwise written in full;
// - a minus sign goes in front of the padded digits, and only when a non-zero digit follows it
//   (-0.00001f gives 0.0000);
// - NaN is written "NaN" and infinities "Infinity" and "-Infinity", whatever the pattern.

// The most one AppendNumber or AppendInteger call writes: a sign, the 39 integer digits of the
// largest float, the widest mark and the most decimals a pattern has.
inline constexpr std::size_t kMaxNumberLength =
    1 + 39 + DecimalMark::kMaxBytes + static_cast<std::size_t>(NumberPattern::kMaxDecimals);

// Any value, by the general path; AppendNumber takes it for what its inline path leaves.
[[gnu::cold]] char* AppendNumberInFull(char* out, float value, NumberPattern pattern,
                                       DecimalMark mark);

namespace digits {

inline constexpr std::array<double, NumberPattern::kMaxDecimals + 1> kScales{1.0, 10.0, 100.0,
                                                                             1000.0, 10000.0};
inline constexpr std::array<std::uint32_t, NumberPattern::kMaxDecimals + 1> kUnits{1, 10, 100, 1000,
                                                                                   10000};

}  // namespace digits

// Writes value at out, which must have room for kMaxNumberLength chars, and returns the end of
// the text (no terminator). The whole room may serve as scratch, so bytes past the returned end
// are not kept: write numbers in order, each after the last. Allocates nothing.
//
// Inline for the values of every report line (finite, fewer than nine integer digits, a pattern
// with decimals): with the pattern known where it is called, the compiler turns this into
// straight-line code for that pattern.
[[gnu::always_inline]] inline char* AppendNumber(char* out, float value, NumberPattern pattern,
                                                 DecimalMark mark) {
    const auto decimals = static_cast<std::size_t>(pattern.Decimals());
    const double magnitude = std::fabs(static_cast<double>(value));
    // Exact: 24 significant bits times at most 14 for 10^4 fit a double's 53.
    const double scaled = magnitude * digits::kScales[decimals];
    // Below this, the rounded whole part keeps at most eight digits. Also false for NaN and the
    // infinities.
    const double limit = (digits::kEightDigitLimit - 1) * digits::kScales[decimals];
    if (decimals == 0 || !(scaled < limit)) [[unlikely]] {
        return AppendNumberInFull(out, value, pattern, mark);
    }
    // Adding one half is exact for every scaled float, so truncation rounds halves away from zero.
    // The sum is below 2^63: a signed conversion, which needs no range check.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): exact here, as said above.
    const auto rounded = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled + 0.5));
    // Without a branch: the signs of spectrum values are as good as random.
    *out = '-';
    const std::uint32_t signBit = std::bit_cast<std::uint32_t>(value) >> 31;
    out += signBit & static_cast<std::uint32_t>(rounded != 0);
    const std::uint32_t unit = digits::kUnits[decimals];
    const auto whole = static_cast<std::uint32_t>(rounded / unit);
    const auto fraction = static_cast<std::uint32_t>(rounded - std::uint64_t{whole} * unit);
    out = digits::WriteShortWhole(out, whole, pattern.MinIntegerDigits());
    out = digits::WriteMark(out, mark);
    switch (decimals) {
        case 1:
            return digits::WriteFixedDigits<1>(out, fraction);
        case 2:
            return digits::WriteFixedDigits<2>(out, fraction);
        case 3:
            return digits::WriteFixedDigits<3>(out, fraction);
        default:
            return digits::WriteFixedDigits<4>(out, fraction);
    }
}

// The same for an integer, exactly whatever its size; a pattern with decimals gets zeros there.
char* AppendInteger(char* out, std::int64_t value, NumberPattern pattern, DecimalMark mark);

// The user's decimal mark, read from the regional settings at the first call and kept for the
// rest of the process.
DecimalMark ProcessDecimalMark();

// The text of value laid out by the pattern text; throws std::invalid_argument naming an unknown
// pattern. Any double is written exactly (a float passed here gives AppendNumber's text).
std::string FormatNumber(double value, std::string_view pattern, DecimalMark mark);
std::string FormatInteger(std::int64_t value, std::string_view pattern, DecimalMark mark);

// As above with ProcessDecimalMark().
inline std::string FormatNumber(double value, std::string_view pattern) {
    return FormatNumber(value, pattern, ProcessDecimalMark());
}

// Integers stay exact beyond what a double holds; this overload wins over the double one for
// every integer type, so FormatNumber(7, "0000") needs no cast.
template <std::integral Integer>
std::string FormatNumber(Integer value, std::string_view pattern, DecimalMark mark) {
    static_assert(std::signed_integral<Integer> || sizeof(Integer) < sizeof(std::int64_t),
                  "an unsigned 64-bit value may not fit the signed 64-bit formatter");
    return FormatInteger(static_cast<std::int64_t>(value), pattern, mark);
}

template <std::integral Integer>
std::string FormatNumber(Integer value, std::string_view pattern) {
    return FormatNumber(value, pattern, ProcessDecimalMark());
}

}  // namespace msexport
