#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace msexport {

// Reports the pattern text by name; kept out of line so that NumberPattern::FromText stays usable
// in constant expressions, where reaching it is a compile error instead of a runtime throw.
[[noreturn]] inline void ThrowUnknownNumberPattern(std::string_view text) {
    throw std::invalid_argument("unknown number pattern \"" + std::string(text) + "\"");
}

// The layout that one of the report's number patterns asks for. Only the patterns the reports use
// are known, so the widest text a pattern can produce is bounded (see kMaxNumberLength).
class NumberPattern {
  public:
    static constexpr int kMaxMinIntegerDigits = 6;
    static constexpr int kMaxDecimals = 4;

    // Throws std::invalid_argument naming the text when it is not one of the known patterns.
    static constexpr NumberPattern FromText(std::string_view text) {
        for (const Known& known : kKnown) {
            if (known.text == text) {
                return NumberPattern(known.minIntegerDigits, known.decimals);
            }
        }
        ThrowUnknownNumberPattern(text);
    }

    // Digits before the decimal mark, zero-padded on the left up to this count.
    constexpr int MinIntegerDigits() const { return minIntegerDigits_; }
    // Digits after the decimal mark; zero means no mark is written.
    constexpr int Decimals() const { return decimals_; }

    friend constexpr bool operator==(NumberPattern, NumberPattern) = default;

  private:
    struct Known {
        std::string_view text;
        int minIntegerDigits;
        int decimals;
    };
    // A '#' only places a digit the number has, so the '#'-led patterns all mean one digit minimum.
    static constexpr std::array<Known, 8> kKnown{{
        {"0000", 4, 0},
        {"000000", 6, 0},
        {"000", 3, 0},
        {"######0.0000", 1, 4},
        {"##0.0000", 1, 4},
        {"####0.0000", 1, 4},
        {"#####0.0000", 1, 4},
        {"000.000", 3, 3},
    }};

    constexpr NumberPattern(int minIntegerDigits, int decimals)
        : minIntegerDigits_(minIntegerDigits), decimals_(decimals) {}

    int minIntegerDigits_;
    int decimals_;
};

}  // namespace msexport
