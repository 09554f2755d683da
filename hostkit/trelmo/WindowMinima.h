#pragma once

#include <cstddef>
#include <span>

#include "ScratchArray.h"

namespace hostkit::trelmo {

// The least of any run of values at most `longest` long, from the least of each block of that many
// up to a value and from it to the block's end: a run spans at most two blocks, so one comparison
// gives its least. Without a branch that depends on the values, unlike a queue of candidates,
// which on noise guesses wrong at every other scan. A run inside one block that touches neither of
// its ends, or one longer than `longest`, is read value by value.
class WindowMinima {
  public:
    WindowMinima(std::span<const double> values, std::size_t longest);

    // The least of values[first..last], first <= last < size.
    [[nodiscard]] double Least(std::size_t first, std::size_t last) const;

  private:
    [[nodiscard]] std::size_t BlockOf(std::size_t i) const;
    [[nodiscard]] double ValueByValue(std::size_t first, std::size_t last) const;

    std::span<const double> values_;
    std::size_t block_;
    ScratchArray<double> fromBlockStart_;  // least from the block's first value up to each
    ScratchArray<double> toBlockEnd_;      // least from each value to the block's last
};

}  // namespace hostkit::trelmo
