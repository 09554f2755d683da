/*
 * Turns the text of a mass trace into windows and carries such windows through a flat row of float
 * slots. ParseMassText cuts the text at each '+' and gives every piece to Term, which accepts a
 * single mass or a low_high pair. EncodeMassSlots and DecodeMassSlots are a pair and must agree on
 * one layout: the count first, then low and high of each window. Bad text gives an empty vector
 * and unencodable windows give 0, while bad slots throw ReadError.
 */
#include "hostkit/MassText.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

constexpr double kNominalHalfWidth = 0.5;

std::string_view TrimSpaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A plain decimal: digits with at most one point and at least one digit; no sign or exponent.
std::optional<double> PlainDecimal(std::string_view text) {
    std::size_t digits = 0;
    std::size_t points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // Requiring the parse to end at the last character refuses a partly read text, and an
    // overflowing number fails here as well. Both ".5" and "5." pass the digit count above.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// A single mass becomes a window one unit wide, so "300" gives 299.5 to 300.5, while "100_200"
// gives exactly 100 to 200. Only the first '_' separates; a second one lands in the high part,
// where PlainDecimal refuses it.
std::optional<MassWindow> Term(std::string_view text) {
    const std::size_t separator = text.find('_');
    if (separator == std::string_view::npos) {
        const std::optional<double> mass = PlainDecimal(text);
        if (!mass) {
            return std::nullopt;
        }
        return MassWindow{static_cast<float>(*mass - kNominalHalfWidth),
                          static_cast<float>(*mass + kNominalHalfWidth)};
    }
    const std::optional<double> low = PlainDecimal(text.substr(0, separator));
    const std::optional<double> high = PlainDecimal(text.substr(separator + 1));
    if (!low || !high || *low > *high) {
        return std::nullopt;
    }
    return MassWindow{static_cast<float>(*low), static_cast<float>(*high)};
}

}  // namespace

std::vector<MassWindow> ParseMassText(std::string_view text) {
    text = TrimSpaces(text);
    std::vector<MassWindow> windows;
    std::size_t position = 0;
    for (;;) {
        const std::size_t plus = text.find('+', position);
        const std::size_t end = plus == std::string_view::npos ? text.size() : plus;
        const std::optional<MassWindow> window = Term(text.substr(position, end - position));
        // One bad term discards the whole text, and so does a term beyond kMaxMassTerms. An empty
        // term, as in "100++200" or after a trailing '+', is bad too, because PlainDecimal needs a
        // digit.
        if (!window || windows.size() == kMaxMassTerms) {
            return {};
        }
        windows.push_back(*window);
        if (plus == std::string_view::npos) {
            return windows;
        }
        position = plus + 1;
    }
}

int EncodeMassSlots(std::span<const MassWindow> windows, std::span<float> slots) {
    // "100_200+300" takes 1 + 2 * 2 = 5 slots: 2, 100, 200, 299.5, 300.5. Nothing is written
    // unless all of them fit.
    const std::size_t needed = 1 + 2 * windows.size();
    if (windows.empty() || windows.size() > kMaxMassTerms || slots.size() < needed) {
        return 0;
    }
    slots[0] = static_cast<float>(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        slots[1 + 2 * i] = windows[i].low;
        slots[2 + 2 * i] = windows[i].high;
    }
    return static_cast<int>(windows.size());
}

std::vector<MassWindow> DecodeMassSlots(std::span<const float> slots) {
    if (slots.empty()) {
        throw ReadError("mass slots: no count slot");
    }
    const float count = slots[0];
    // Written as a negated range so that a NaN count fails too. This has to come before the cast
    // to std::size_t, which is undefined for a NaN or a value out of range.
    if (!(count >= 1.0F && count <= static_cast<float>(kMaxMassTerms)) ||
        count != std::floor(count)) {
        throw ReadError("mass slots: count " + std::to_string(count) +
                        " is not a whole number 1..16");
    }
    const auto n = static_cast<std::size_t>(count);
    if (slots.size() < 1 + 2 * n) {
        throw ReadError("mass slots: " + std::to_string(n) + " terms do not fit " +
                        std::to_string(slots.size()) + " slots");
    }
    std::vector<MassWindow> windows;
    for (std::size_t i = 0; i < n; ++i) {
        const MassWindow window{slots[1 + 2 * i], slots[2 + 2 * i]};
        // The negated comparison also refuses a window with a NaN bound.
        if (!(window.low <= window.high)) {
            throw ReadError("mass slots: window " + std::to_string(i + 1) + " has low > high");
        }
        windows.push_back(window);
    }
    return windows;
}

}  // namespace hostkit
