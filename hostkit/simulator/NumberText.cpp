/*
 * Converts numbers to and from text through std::to_chars and std::from_chars, which ignore the
 * locale, so a decimal comma setting affects neither direction.
 */
#include "NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace hostkit::simulator {

void AppendNumber(std::string& out, double value) {
    // The longest shortest-form double, such as -2.2250738585072014e-308, takes 24 characters, so
    // the conversion cannot run out of room.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void AppendInteger(std::string& out, std::uint64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

double ParseDouble(std::string_view text, const std::string& what) {
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end pointer check rejects trailing text such as 1.5x; isfinite rejects inf and nan,
    // which from_chars accepts.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
        !std::isfinite(value)) {
        throw std::invalid_argument(what + ": '" + std::string(text) + "' is not a number");
    }
    return value;
}

std::uint64_t ParseUnsigned(std::string_view text, const std::string& what) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // No minus sign is accepted for an unsigned type, so -1 fails, and 18446744073709551616, one
    // past the maximum, is out of range.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) {
        throw std::invalid_argument(what + ": '" + std::string(text) +
                                    "' is not a whole number >= 0");
    }
    return value;
}

}  // namespace hostkit::simulator
