#include "report/FormatNumber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace msexport {
namespace {

constexpr std::array<std::uint32_t, NumberPattern::kMaxDecimals + 1> kPowersOfTen{1, 10, 100, 1000,
                                                                                  10000};
constexpr double kTwoToThe64 = 18446744073709551616.0;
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

char* WriteMark(char* out, DecimalMark mark) {
    // A fixed-width copy is cheaper than a variable one; the spare bytes are overwritten next.
    std::memcpy(out, mark.Bytes(), DecimalMark::kMaxBytes);
    return out + mark.Text().size();
}

char* WriteZeros(char* out, int count) {
    for (int i = 0; i < count; ++i) {
        *out++ = '0';
    }
    return out;
}

template <typename Unsigned>
char* WriteDigits(char* out, Unsigned value, int minDigits) {
    char buffer[std::numeric_limits<Unsigned>::digits10 + 1];
    char* const end = buffer + sizeof buffer;
    char* begin = end;
    do {
        *--begin = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out = WriteZeros(out, minDigits - static_cast<int>(end - begin));
    return WriteText(out, std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

// scaled is the value times 10^decimals, already rounded.
template <typename Unsigned>
char* WriteScaled(char* out, Unsigned scaled, NumberPattern pattern, DecimalMark mark) {
    const int decimals = pattern.Decimals();
    const Unsigned unit = kPowersOfTen[static_cast<std::size_t>(decimals)];
    out = WriteDigits(out, static_cast<Unsigned>(scaled / unit), pattern.MinIntegerDigits());
    if (decimals == 0) {
        return out;
    }
    out = WriteMark(out, mark);
    return WriteDigits(out, static_cast<Unsigned>(scaled % unit), decimals);
}

// Most values fit 32 bits once scaled, and 32-bit division is far cheaper on the 32-bit build.
char* WriteScaledMagnitude(char* out, std::uint64_t scaled, NumberPattern pattern,
                           DecimalMark mark) {
    if (scaled <= std::numeric_limits<std::uint32_t>::max()) {
        return WriteScaled(out, static_cast<std::uint32_t>(scaled), pattern, mark);
    }
    return WriteScaled(out, scaled, pattern, mark);
}

// scaled must be exact, non-negative and below 2^64; then both the whole part and the rest are
// exact too, and the comparison with one half is the true one.
std::uint64_t RoundHalfAwayFromZero(double scaled) {
    const auto whole = static_cast<std::uint64_t>(scaled);
    const double rest = scaled - static_cast<double>(whole);
    return rest >= 0.5 ? whole + 1 : whole;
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

char* AppendNumber(char* out, float value, NumberPattern pattern, DecimalMark mark) {
    if (!std::isfinite(value)) {
        return WriteNonFinite(out, static_cast<double>(value));
    }
    const double magnitude = std::fabs(static_cast<double>(value));
    // Exact: 24 significant bits times at most 14 for 10^4 fit a double's 53.
    const double scaled =
        magnitude * static_cast<double>(kPowersOfTen[static_cast<std::size_t>(pattern.Decimals())]);
    if (scaled < kTwoToThe64) {
        const std::uint64_t rounded = RoundHalfAwayFromZero(scaled);
        if (value < 0.0F && rounded != 0) {
            *out++ = '-';
        }
        return WriteScaledMagnitude(out, rounded, pattern, mark);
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
    out = WriteDigits(out, magnitude, pattern.MinIntegerDigits());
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
