#include "WindowMinima.h"

#include <algorithm>
#include <cstdint>

namespace hostkit::trelmo {

WindowMinima::WindowMinima(std::span<const double> values, std::size_t longest)
    : values_(values),
      block_(std::max<std::size_t>(1, longest)),
      fromBlockStart_(values.size(), ScratchArray<double>::Overwritten{}),
      toBlockEnd_(values.size(), ScratchArray<double>::Overwritten{}) {
    const std::size_t count = values.size();
    for (std::size_t start = 0; start < count; start += block_) {
        const std::size_t end = std::min(count, start + block_);
        double least = values[start];
        for (std::size_t i = start; i < end; ++i) {
            least = std::min(least, values[i]);
            fromBlockStart_[i] = least;
        }
        least = values[end - 1];
        for (std::size_t i = end; i-- > start;) {
            least = std::min(least, values[i]);
            toBlockEnd_[i] = least;
        }
    }
}

std::size_t WindowMinima::BlockOf(std::size_t i) const {
    // A 32-bit division takes a fraction of a 64-bit one's time.
    if (values_.size() <= UINT32_MAX) {
        return static_cast<std::uint32_t>(i) / static_cast<std::uint32_t>(block_);
    }
    return i / block_;
}

double WindowMinima::Least(std::size_t first, std::size_t last) const {
    if (last - first >= block_) {
        return ValueByValue(first, last);
    }
    const std::size_t block = BlockOf(first);
    if (BlockOf(last) != block) {
        return std::min(toBlockEnd_[first], fromBlockStart_[last]);
    }
    if (first == block * block_) {
        return fromBlockStart_[last];
    }
    if (last + 1 == std::min(values_.size(), (block + 1) * block_)) {
        return toBlockEnd_[first];
    }
    return ValueByValue(first, last);
}

double WindowMinima::ValueByValue(std::size_t first, std::size_t last) const {
    return *std::min_element(values_.begin() + static_cast<std::ptrdiff_t>(first),
                             values_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
}

}  // namespace hostkit::trelmo
