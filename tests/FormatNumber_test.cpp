#include "report/FormatNumber.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace msexport {
namespace {

// Usable where the exports want it: in constant expressions.
constexpr NumberPattern kSpectrumValue = NumberPattern::FromText("######0.0000");
static_assert(kSpectrumValue.MinIntegerDigits() == 1 && kSpectrumValue.Decimals() == 4);

const DecimalMark kPoint;

std::string Appended(float value, NumberPattern pattern, DecimalMark mark = kPoint) {
    std::array<char, kMaxNumberLength> buffer{};
    return std::string(buffer.data(), AppendNumber(buffer.data(), value, pattern, mark));
}

std::string AppendedInteger(std::int64_t value, NumberPattern pattern, DecimalMark mark = kPoint) {
    std::array<char, kMaxNumberLength> buffer{};
    return std::string(buffer.data(), AppendInteger(buffer.data(), value, pattern, mark));
}

float Below(float value) {
    return std::nextafter(value, 0.0F);
}
float Above(float value) {
    return std::nextafter(value, std::numeric_limits<float>::infinity());
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kLargest = std::numeric_limits<float>::max();

struct FloatCase {
    std::string_view pattern;
    float value;
    std::string_view expected;
};

// Both entries must give these texts: the fast one for floats and the general one for doubles.
const std::vector<FloatCase> kFloatCases = {
    // Plain values and what the '#' patterns leave out in front.
    {"######0.0000", 12.5F, "12.5000"},
    {"######0.0000", 0.25F, "0.2500"},
    {"######0.0000", 0.0F, "0.0000"},
    {"######0.0000", 1234567.0F, "1234567.0000"},
    {"##0.0000", 12345.5F, "12345.5000"},
    {"####0.0000", 0.5F, "0.5000"},
    {"#####0.0000", 7.0F, "7.0000"},
    {"000.000", 5.5F, "005.500"},
    {"000.000", 42.0F, "042.000"},
    {"000.000", 0.0F, "000.000"},
    {"000.000", 1234.5F, "1234.500"},
    // Exact binary halves go away from zero where ties-to-even would go down.
    {"######0.0000", 0.03125F, "0.0313"},
    {"##0.0000", 0.15625F, "0.1563"},
    {"######0.0000", -0.03125F, "-0.0313"},
    {"000.000", 0.0625F, "000.063"},
    {"000.000", 0.3125F, "000.313"},
    {"000.000", -0.0625F, "-000.063"},
    // One step either side of a half.
    {"######0.0000", Below(0.03125F), "0.0312"},
    {"######0.0000", Above(0.03125F), "0.0313"},
    {"000.000", Below(0.0625F), "000.062"},
    {"000.000", Above(0.0625F), "000.063"},
    // The exact binary value decides, not the shortest decimal that reads back as the float:
    // 0.00005f is 0.0000499999987..., 0.0005f is 0.000500000023..., 1.0005f is 1.000499963...
    {"######0.0000", 0.00005F, "0.0000"},
    {"000.000", 0.0005F, "000.001"},
    {"000.000", 1.0005F, "001.000"},
    // A carry that reaches the integer part and adds a digit.
    {"######0.0000", 9.9999995F, "10.0000"},
    {"000.000", 9.9999995F, "010.000"},
    {"#####0.0000", -9.9999995F, "-10.0000"},
    // Negatives: the sign stands in front of the padding.
    {"000.000", -5.5F, "-005.500"},
    {"######0.0000", -12.5F, "-12.5000"},
    // Nothing non-zero is left, so no sign either.
    {"######0.0000", -0.00001F, "0.0000"},
    {"######0.0000", -0.0F, "0.0000"},
    {"000.000", -0.0004F, "000.000"},
    {"000.000", -0.0F, "000.000"},
    {"##0.0000", -1e-45F, "0.0000"},
    // Not numbers, whatever the pattern.
    {"######0.0000", std::numeric_limits<float>::quiet_NaN(), "NaN"},
    {"000.000", -std::numeric_limits<float>::quiet_NaN(), "NaN"},
    {"######0.0000", kInfinity, "Infinity"},
    {"000.000", -kInfinity, "-Infinity"},
    {"0000", kInfinity, "Infinity"},
    // Large values keep every digit of their exact value; the scaled-integer way ends at 2^52
    // once scaled, the next float above takes the other way.
    {"######0.0000", 16777216.0F, "16777216.0000"},
    {"######0.0000", 450359951360.0F, "450359951360.0000"},
    {"######0.0000", 450359984128.0F, "450359984128.0000"},
    {"000.000", 4503599316992.0F, "4503599316992.000"},
    {"000.000", 4503599841280.0F, "4503599841280.000"},
    {"######0.0000", 1e20F, "100000002004087734272.0000"},
    {"####0.0000", kLargest, "340282346638528859811704183484516925440.0000"},
    {"000.000", -kLargest, "-340282346638528859811704183484516925440.000"},
    // A float given an integer pattern is rounded to a whole number.
    {"0000", 7.0F, "0007"},
    {"000000", -2.5F, "-000003"},
    {"000", 1e20F, "100000002004087734272"},
};

TEST(FormatNumber, FloatCasesByBothEntries) {
    for (const FloatCase& c : kFloatCases) {
        SCOPED_TRACE(testing::Message()
                     << "pattern " << c.pattern << ", value " << static_cast<double>(c.value));
        EXPECT_EQ(Appended(c.value, NumberPattern::FromText(c.pattern)), c.expected);
        EXPECT_EQ(FormatNumber(static_cast<double>(c.value), c.pattern, kPoint), c.expected);
    }
}

struct IntegerCase {
    std::string_view pattern;
    std::int64_t value;
    std::string_view expected;
};

const std::vector<IntegerCase> kIntegerCases = {
    {"0000", 7, "0007"},
    {"0000", 12, "0012"},
    {"0000", 0, "0000"},
    {"0000", 12345, "12345"},
    {"0000", -7, "-0007"},
    {"000000", 123, "000123"},
    {"000000", 1234567, "1234567"},
    {"000000", -42, "-000042"},
    {"000", 5, "005"},
    {"000", 1000, "1000"},
    // Beyond what a float or even a double holds exactly.
    {"000000", 16777217, "16777217"},
    {"0000", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    {"0000", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    // An integer given a decimal pattern gets zeros after the mark.
    {"000.000", 42, "042.000"},
    {"######0.0000", -7, "-7.0000"},
};

TEST(FormatNumber, IntegerCasesByBothEntries) {
    for (const IntegerCase& c : kIntegerCases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << ", value " << c.value);
        EXPECT_EQ(AppendedInteger(c.value, NumberPattern::FromText(c.pattern)), c.expected);
        EXPECT_EQ(FormatNumber(c.value, c.pattern, kPoint), c.expected);
    }
}

TEST(FormatNumber, IntegerTypesChooseTheExactOverload) {
    // With a double in between, 2^53 + 1 would come out as ...992.
    EXPECT_EQ(FormatNumber(9007199254740993LL, "0000", kPoint), "9007199254740993");
    EXPECT_EQ(FormatNumber(7, "0000", kPoint), "0007");
    EXPECT_EQ(FormatNumber(std::uint16_t{65535}, "000000", kPoint), "065535");
}

struct DoubleCase {
    std::string_view pattern;
    double value;
    std::string expected;
};

// Doubles that are no floats go through the general entry alone, still exactly.
const std::vector<DoubleCase> kDoubleCases = {
    {"######0.0000", 0.1, "0.1000"},
    // Just below a half in their exact binary value: 1.000499999..., 0.000149999...
    {"000.000", 1.0005, "001.000"},
    {"######0.0000", 0.00015, "0.0001"},
    {"000.000", 0.0625, "000.063"},
    {"0000", 2.5, "0003"},
    {"0000", -2.5, "-0003"},
    {"000", 0.5, "001"},
    {"000", 9.5, "010"},
    {"000", -0.4, "000"},
    {"000000", 16777217.0, "16777217"},
    {"######0.0000", 1e22, "10000000000000000000000.0000"},
    {"######0.0000", 1e23, "99999999999999991611392.0000"},
    // The largest double, all 309 digits.
    {"000.000", -std::numeric_limits<double>::max(),
     "-17976931348623157081452742373170435679807056752584499659891747680315726078002853"
     "87605895586327668781715404589535143824642343213268894641827684675467035375169860"
     "49910576551282076245490090389328944075868508455133942304583236903222948165808559"
     "332123348274797826204144723168738177180919299881250404026184124858368.000"},
    {"######0.0000", std::numeric_limits<double>::denorm_min(), "0.0000"},
    {"000.000", -std::numeric_limits<double>::infinity(), "-Infinity"},
};

TEST(FormatNumber, DoublesAreWrittenExactly) {
    for (const DoubleCase& c : kDoubleCases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << ", value " << c.value);
        EXPECT_EQ(FormatNumber(c.value, c.pattern, kPoint), c.expected);
    }
}

TEST(FormatNumber, UnknownPatternIsNamed) {
    for (const std::string_view pattern : {"0.00", "", "######0.0000 ", "#,##0.0000"}) {
        SCOPED_TRACE(pattern);
        const std::string expected = "unknown number pattern \"" + std::string(pattern) + "\"";
        try {
            FormatNumber(1.0, pattern, kPoint);
            ADD_FAILURE() << "no exception for the double entry";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_THROW(FormatNumber(1, pattern, kPoint), std::invalid_argument);
        EXPECT_THROW(NumberPattern::FromText(pattern), std::invalid_argument);
    }
}

TEST(FormatNumber, MarkOfSeveralBytesIsWrittenWhole) {
    const DecimalMark arabic = DecimalMark::FromText("\xD9\xAB");
    const DecimalMark widest = DecimalMark::FromText("<,,>");
    EXPECT_EQ(Appended(12.5F, kSpectrumValue, arabic),
              "12\xD9\xAB"
              "5000");
    EXPECT_EQ(Appended(-0.0625F, NumberPattern::FromText("000.000"), widest), "-000<,,>063");
    EXPECT_EQ(AppendedInteger(42, NumberPattern::FromText("000.000"), arabic),
              "042\xD9\xAB"
              "000");
    EXPECT_EQ(FormatNumber(0.03125, "##0.0000", widest), "0<,,>0313");
    EXPECT_EQ(FormatNumber(7, "0000", widest), "0007");
}

TEST(FormatNumber, WidestTextsFitTheDocumentedLength) {
    // The buffers in Appended are exactly kMaxNumberLength long, so the sanitizer build catches
    // a write past them; the lengths show how much room is left.
    const DecimalMark widest = DecimalMark::FromText("<,,>");
    const std::string largest = Appended(-kLargest, kSpectrumValue, widest);
    EXPECT_EQ(largest, "-340282346638528859811704183484516925440<,,>0000");
    EXPECT_LE(largest.size(), kMaxNumberLength);
    const std::string integer =
        AppendedInteger(std::numeric_limits<std::int64_t>::min(), kSpectrumValue, widest);
    EXPECT_LE(integer.size(), kMaxNumberLength);
    EXPECT_EQ(Appended(-kInfinity, kSpectrumValue, widest), "-Infinity");
}

// Independent reference: the exact decimal expansion from glibc's printf (exact for every float
// that can round to a non-zero digit here), rounded by hand on the digit string.
std::string ReferenceText(float value, NumberPattern pattern) {
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.60f", std::fabs(static_cast<double>(value)));
    std::string digits(exact);
    const std::size_t point = digits.find('.');
    const std::size_t keep = point + 1 + static_cast<std::size_t>(pattern.Decimals());
    bool carry = digits[keep] >= '5';
    digits.resize(keep);
    for (std::size_t i = digits.size(); carry && i > 0; --i) {
        char& digit = digits[i - 1];
        if (digit == '.') {
            continue;
        }
        carry = digit == '9';
        digit = carry ? '0' : static_cast<char>(digit + 1);
    }
    if (carry) {
        digits.insert(digits.begin(), '1');
    }
    if (pattern.Decimals() == 0) {
        digits.pop_back();
    }
    const std::size_t integerDigits = std::min(digits.find('.'), digits.size());
    const auto minDigits = static_cast<std::size_t>(pattern.MinIntegerDigits());
    if (integerDigits < minDigits) {
        digits.insert(0, minDigits - integerDigits, '0');
    }
    const bool nonZero = digits.find_first_not_of("0.") != std::string::npos;
    return (value < 0.0F && nonZero ? "-" : "") + digits;
}

// Values from everywhere a float reaches, with many exact halves and their neighbours.
class RandomFloats {
  public:
    explicit RandomFloats(std::uint64_t seed) : engine_(seed) {}

    float Next() {
        const std::uint64_t choice = engine_() % 10;
        const float magnitude = choice < 4 ? SpectrumLike() : choice < 8 ? NearHalf() : AnyBits();
        return engine_() % 2 == 0 ? magnitude : -magnitude;
    }

  private:
    // 2^-20 to 2^30 with a full mantissa.
    float SpectrumLike() {
        const auto mantissa = static_cast<float>((engine_() & 0x7FFFFF) | 0x800000);
        return std::ldexp(mantissa, static_cast<int>(engine_() % 51) - 20 - 23);
    }
    // Few fractional bits make exact halves at three and four decimals; one step off is beside.
    float NearHalf() {
        const auto numerator = static_cast<float>(engine_() % (1U << 24));
        const float value = std::ldexp(numerator, -static_cast<int>(engine_() % 10));
        switch (engine_() % 3) {
            case 0:
                return Below(value);
            case 1:
                return Above(value);
            default:
                return value;
        }
    }
    float AnyBits() {
        for (;;) {
            const auto value = std::bit_cast<float>(static_cast<std::uint32_t>(engine_()));
            if (std::isfinite(value)) {
                return std::fabs(value);
            }
        }
    }

    std::mt19937_64 engine_;
};

struct RandomCase {
    std::string_view pattern;
    std::uint64_t seed;
};

void PrintTo(const RandomCase& c, std::ostream* os) {
    *os << c.pattern << " seed " << c.seed;
}

class RandomAgainstReference : public testing::TestWithParam<RandomCase> {};

TEST_P(RandomAgainstReference, MillionFloats) {
    const std::string_view text = GetParam().pattern;
    const NumberPattern pattern = NumberPattern::FromText(text);
    RandomFloats values(GetParam().seed);
    int mismatches = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        const float value = values.Next();
        const std::string expected = ReferenceText(value, pattern);
        const std::string fast = Appended(value, pattern);
        const std::string general = FormatNumber(static_cast<double>(value), text, kPoint);
        if (fast != expected || general != expected) {
            if (++mismatches <= 5) {
                ADD_FAILURE() << "value " << std::hexfloat << value << ": expected " << expected
                              << ", fast " << fast << ", general " << general;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(DecimalPatterns, RandomAgainstReference,
                         testing::Values(RandomCase{"######0.0000", 1}, RandomCase{"##0.0000", 2},
                                         RandomCase{"####0.0000", 3}, RandomCase{"#####0.0000", 4},
                                         RandomCase{"000.000", 5}),
                         [](const testing::TestParamInfo<RandomCase>& param) {
                             return "Pattern" + std::to_string(param.index);
                         });

}  // namespace
}  // namespace msexport
