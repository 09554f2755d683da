#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/DecimalSeparator.h"
#include "report/FormatNumber.h"

namespace msexport {

// One report line being put together from texts and numbers, reused from line to line so the hot
// loops allocate nothing once the longest line has been seen.
class ReportLine {
  public:
    explicit ReportLine(DecimalMark mark) : mark_(mark) { bytes_.resize(kInitialBytes); }

    ReportLine& Clear() {
        size_ = 0;
        return *this;
    }

    ReportLine& Text(std::string_view text);
    ReportLine& Integer(std::int64_t value, NumberPattern pattern);
    ReportLine& Decimal(float value, NumberPattern pattern);

    [[nodiscard]] std::string_view View() const { return {bytes_.data(), size_}; }

  private:
    static constexpr std::size_t kInitialBytes = 256;

    char* Reserve(std::size_t extra);

    DecimalMark mark_;
    std::vector<char> bytes_;
    std::size_t size_ = 0;
};

inline char* ReportLine::Reserve(std::size_t extra) {
    if (bytes_.size() - size_ < extra) {
        bytes_.resize(2 * (size_ + extra));
    }
    return bytes_.data() + size_;
}

inline ReportLine& ReportLine::Text(std::string_view text) {
    char* out = Reserve(text.size());
    text.copy(out, text.size());
    size_ += text.size();
    return *this;
}

inline ReportLine& ReportLine::Integer(std::int64_t value, NumberPattern pattern) {
    char* out = Reserve(kMaxNumberLength);
    size_ += static_cast<std::size_t>(AppendInteger(out, value, pattern, mark_) - out);
    return *this;
}

inline ReportLine& ReportLine::Decimal(float value, NumberPattern pattern) {
    char* out = Reserve(kMaxNumberLength);
    size_ += static_cast<std::size_t>(AppendNumber(out, value, pattern, mark_) - out);
    return *this;
}

}  // namespace msexport
