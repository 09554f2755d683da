#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DecimalSeparator.h"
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

// Writes value at out, which must have room for kMaxNumberLength chars, and returns the end of
// the text (no terminator). The whole room may serve as scratch, so bytes past the returned end
// are not kept: write numbers in order, each after the last. Allocates nothing.
char* AppendNumber(char* out, float value, NumberPattern pattern, DecimalMark mark);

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
