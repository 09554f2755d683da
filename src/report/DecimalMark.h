#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace msexport {

// The text that stands for the point of a number pattern. Some regional settings use a mark of
// more than one byte, so it is kept as a short byte string rather than a char.
class DecimalMark {
  public:
    static constexpr std::size_t kMaxBytes = 4;

    // The point, which is also what an empty or too long setting falls back to.
    constexpr DecimalMark() : bytes_{'.', 0, 0, 0}, size_(1) {}

    static constexpr DecimalMark FromText(std::string_view text) {
        DecimalMark mark;
        if (text.empty() || text.size() > kMaxBytes) {
            return mark;
        }
        mark.bytes_ = {};
        for (std::size_t i = 0; i < text.size(); ++i) {
            mark.bytes_[i] = text[i];
        }
        mark.size_ = static_cast<std::uint8_t>(text.size());
        return mark;
    }

    constexpr std::string_view Text() const { return {bytes_.data(), size_}; }
    // All kMaxBytes bytes, of which Text().size() count; lets the formatter copy a fixed width.
    constexpr const char* Bytes() const { return bytes_.data(); }

    friend constexpr bool operator==(const DecimalMark&, const DecimalMark&) = default;

  private:
    std::array<char, kMaxBytes> bytes_;
    std::uint8_t size_;
};

}  // namespace msexport
