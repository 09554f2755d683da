#include "report/FormatNumber.h"

#include "platform/UserDecimalMark.h"
#include "report/DigitText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace msexport {
namespace {

using digits::EightDigitTexts;
using digits::kDigitPairs;
using digits::kEightDigitLimit;
using digits::kScales;
using digits::WriteFixedDigits;
using digits::WriteMark;

constexpr double kTwoToThe52 = 4503599627370496.0;
// The largest float, about 3.4e38, has 39 integer digits.
constexpr std::size_t kMaxFloatIntegerDigits = 39;
// The fixed text of the largest double with the most decimals, and room to spare.
constexpr std::size_t kMaxDoubleFixedLength = 309 + 1 + NumberPattern::kMaxDecimals + 1 + 8;

char* WriteText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* WriteNonFinite(char* out, double value) {
    if (std::isnan(value)) {
        return WriteText(out, "NaN");
    }
    return WriteText(out, std::signbit(value) ? "-Infinity" : "Infinity");
}

char* WriteZeros(char* out, int count) {
    for (int i = 0; i < count; ++i) {
        *out++ = '0';
    }
    return out;
}

constexpr std::array<std::uint64_t, 20> kPowersOfTen64 = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// Without a loop of divisions: 1233 / 4096 is just above log10(2).
inline int CountDigits(std::uint64_t value) {
    const int estimate = (static_cast<int>(std::bit_width(value | 1)) * 1233) >> 12;
    return estimate + 1 - (value < kPowersOfTen64[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

inline char* WriteWhole32(char* out, std::uint32_t value, int minDigits) {
    if (value < kEightDigitLimit) {
        return digits::WriteShortWhole(out, value, minDigits);
    }
    // Nine or ten digits, more than any pattern pads to.
    const std::uint32_t high = value / kEightDigitLimit;
    if (high >= 10) {
        out = WriteFixedDigits<2>(out, high);
    } else {
        *out++ = static_cast<char>('0' + high);
    }
    const std::uint64_t lowTexts = EightDigitTexts(value % kEightDigitLimit);
    std::memcpy(out, &lowTexts, sizeof lowTexts);
    return out + sizeof lowTexts;
}

// At least minDigits digits, zero-padded.
char* WriteWhole(char* out, std::uint32_t value, int minDigits) {
    return WriteWhole32(out, value, minDigits);
}

char* WriteWhole(char* out, std::uint64_t value, int minDigits) {
    if (value <= std::numeric_limits<std::uint32_t>::max()) {
        return WriteWhole32(out, static_cast<std::uint32_t>(value), minDigits);
    }
    // Ten digits or more, which is more than any pattern pads to.
    char* const end = out + CountDigits(value);
    char* position = end;
    while (value >= 100) {
        position -= 2;
        std::memcpy(position, &kDigitPairs[static_cast<std::size_t>(value % 100) * 2], 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(position - 2, &kDigitPairs[static_cast<std::size_t>(value) * 2], 2);
    } else {
        position[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// scaled is the value times 10^decimals, already rounded. The decimals are a template argument
// so that the divisions are by constants.
template <int decimals, typename Unsigned>
char* WriteScaled(char* out, Unsigned scaled, NumberPattern pattern, DecimalMark mark) {
    constexpr auto kUnit = static_cast<Unsigned>(kPowersOfTen64[decimals]);
    out = WriteWhole(out, static_cast<Unsigned>(scaled / kUnit), pattern.MinIntegerDigits());
    if constexpr (decimals == 0) {
        return out;
    } else {
        out = WriteMark(out, mark);
        return WriteFixedDigits<decimals>(out, static_cast<Unsigned>(scaled % kUnit));
    }
}

template <typename Unsigned>
char* WriteScaledAs(char* out, Unsigned scaled, NumberPattern pattern, DecimalMark mark) {
    static_assert(NumberPattern::kMaxDecimals == 4, "one case per number of decimals");
    // The cases differ in their template argument, which the clone check does not see.
    switch (pattern.Decimals()) {  // NOLINT(bugprone-branch-clone)
        case 0:
            return WriteScaled<0>(out, scaled, pattern, mark);
        case 1:
            return WriteScaled<1>(out, scaled, pattern, mark);
        case 2:
            return WriteScaled<2>(out, scaled, pattern, mark);
        case 3:
            return WriteScaled<3>(out, scaled, pattern, mark);
        default:
            return WriteScaled<4>(out, scaled, pattern, mark);
    }
}

char* WriteScaledMagnitude(char* out, std::uint64_t scaled, NumberPattern pattern,
                           DecimalMark mark) {
    // Most values fit 32 bits once scaled, and 32-bit division is far cheaper on the 32-bit build.
    if (scaled <= std::numeric_limits<std::uint32_t>::max()) {
        return WriteScaledAs(out, static_cast<std::uint32_t>(scaled), pattern, mark);
    }
    return WriteScaledAs(out, scaled, pattern, mark);
}

// scaled is a float's magnitude times 10^decimals: exact, with at most 38 significant bits, and
// below 2^52 here. Adding one half to it is then exact as well (the sum needs no more than 53
// bits), except for a scaled below 2^-16, where the sum still stays far below one; so truncating
// the sum rounds halves up. Beyond 2^52 the sum could round to even, and such values, which are
// whole numbers, take the other way.
std::uint64_t RoundHalfAwayFromZero(double scaled) {
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): exact here, as said above.
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled + 0.5));
}

char* WriteMarkAndZeros(char* out, NumberPattern pattern, DecimalMark mark) {
    if (pattern.Decimals() == 0) {
        return out;
    }
    return WriteZeros(WriteMark(out, mark), pattern.Decimals());
}

// For integer-valued magnitudes beyond 2^64; the shortest-round-trip text would print zeros
// where the exact value has digits, fixed notation with no decimals prints them all.
char* WriteLargeInteger(char* out, double magnitude, NumberPattern pattern, DecimalMark mark) {
    const auto [end, error] =
        std::to_chars(out, out + kMaxFloatIntegerDigits, magnitude, std::chars_format::fixed, 0);
    if (error != std::errc{}) {
        throw std::length_error("a large number does not fit its text buffer");
    }
    return WriteMarkAndZeros(end, pattern, mark);
}

// True when magnitude lies exactly halfway between two values with the given decimals: it is
// then an odd multiple of 2^-(decimals+1), since 10^decimals holds exactly `decimals` factors 2.
bool IsHalfway(double magnitude, int decimals) {
    const double doubled = std::ldexp(magnitude, decimals + 1);
    return std::isfinite(doubled) && std::fmod(doubled, 2.0) == 1.0;
}

// Adds one unit in the last place to a text of decimal digits and at most one point.
void IncrementDigits(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it == '.') {
            continue;
        }
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// The exact value rounded to decimals, as "digits" or "digits.digits". The library's fixed
// conversion is exact and rounds correctly except that it sends exact halves to the even digit,
// so halves are taken one digit longer (which is then exact) and rounded up here.
std::string RoundedFixedText(double magnitude, int decimals) {
    const bool halfway = IsHalfway(magnitude, decimals);
    char buffer[kMaxDoubleFixedLength];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                            std::chars_format::fixed, decimals + (halfway ? 1 : 0));
    if (error != std::errc{}) {
        throw std::length_error("a number does not fit its text buffer");
    }
    std::string digits(buffer, end);
    if (halfway) {
        digits.pop_back();  // the 5
        if (decimals == 0) {
            digits.pop_back();  // the point
        }
        IncrementDigits(digits);
    }
    return digits;
}

std::string LayOut(bool negative, const std::string& digits, NumberPattern pattern,
                   DecimalMark mark) {
    const std::size_t point = std::min(digits.find('.'), digits.size());
    const bool nonZero = digits.find_first_not_of("0.") != std::string::npos;
    std::string text;
    if (negative && nonZero) {
        text += '-';
    }
    const auto integerDigits = static_cast<int>(point);
    text.append(static_cast<std::size_t>(std::max(0, pattern.MinIntegerDigits() - integerDigits)),
                '0');
    text.append(digits, 0, point);
    if (point < digits.size()) {
        text += mark.Text();
        text.append(digits, point + 1);
    }
    return text;
}

}  // namespace

char* AppendNumberInFull(char* out, float value, NumberPattern pattern, DecimalMark mark) {
    const double magnitude = std::fabs(static_cast<double>(value));
    // Exact: 24 significant bits times at most 14 for 10^4 fit a double's 53.
    const double scaled = magnitude * kScales[static_cast<std::size_t>(pattern.Decimals())];
    // Also false for NaN and the infinities.
    if (scaled < kTwoToThe52) {
        const std::uint64_t rounded = RoundHalfAwayFromZero(scaled);
        // Without a branch: the signs of spectrum values are as good as random.
        *out = '-';
        const bool negative = std::signbit(value);
        const bool nonZero = rounded != 0;
        out += static_cast<int>(negative) & static_cast<int>(nonZero);
        return WriteScaledMagnitude(out, rounded, pattern, mark);
    }
    if (!std::isfinite(value)) {
        return WriteNonFinite(out, static_cast<double>(value));
    }
    // Floats this large are whole numbers with more digits than any pattern pads to.
    if (value < 0.0F) {
        *out++ = '-';
    }
    return WriteLargeInteger(out, magnitude, pattern, mark);
}

char* AppendInteger(char* out, std::int64_t value, NumberPattern pattern, DecimalMark mark) {
    // Negating in unsigned arithmetic keeps the most negative value exact.
    const auto bits = static_cast<std::uint64_t>(value);
    const std::uint64_t magnitude = value < 0 ? 0 - bits : bits;
    if (value < 0) {
        *out++ = '-';
    }
    out = WriteWhole(out, magnitude, pattern.MinIntegerDigits());
    return WriteMarkAndZeros(out, pattern, mark);
}

DecimalMark ProcessDecimalMark() {
    static const DecimalMark mark = platform::UserDecimalMark();
    return mark;
}

std::string FormatNumber(double value, std::string_view pattern, DecimalMark mark) {
    const NumberPattern layout = NumberPattern::FromText(pattern);
    if (!std::isfinite(value)) {
        char buffer[kMaxNumberLength];
        return std::string(buffer, WriteNonFinite(buffer, value));
    }
    const std::string digits = RoundedFixedText(std::fabs(value), layout.Decimals());
    return LayOut(std::signbit(value), digits, layout, mark);
}

std::string FormatInteger(std::int64_t value, std::string_view pattern, DecimalMark mark) {
    const NumberPattern layout = NumberPattern::FromText(pattern);
    char buffer[kMaxNumberLength];
    return std::string(buffer, AppendInteger(buffer, value, layout, mark));
}

}  // namespace msexport
