#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace hostkit::trelmo {

// The least of runs of values that follow one another, each starting and ending no earlier than
// the one before and at most `longest` long: from the least of each block of that many values up
// to a value and from it to the block's end, a run spans at most two blocks, so one comparison
// gives its least. Without a branch that depends on the values, unlike a queue of candidates,
// which on noise guesses wrong at every other scan. Only the two blocks of the last run's ends are
// held, not arrays as long as the values, whose pages a first search would fault in. A run inside
// one block that touches neither of its ends, or one longer than `longest`, is read value by value.
class WindowMinima {
  public:
    WindowMinima(std::span<const double> values, std::size_t longest);
    // It points into its own blocks: a copy would read the original's.
    WindowMinima(const WindowMinima&) = delete;
    WindowMinima& operator=(const WindowMinima&) = delete;

    // The least of values[first..last], first <= last < size, neither end before the last run's.
    // Inline: a sweep calls it for every value, and its state then stays in registers.
    [[nodiscard]] double Least(std::size_t first, std::size_t last) {
        if (last - first >= block_) {
            return ValueByValue(first, last);
        }
        // The blocks are followed along from the last run's: no division to find them.
        if (first - firstStart_ >= block_) {
            FirstInto(first);
        }
        if (last - lastStart_ >= block_) {
            LastInto(last);
        }
        if (lastBlock_ != firstBlock_) {
            return std::min(firstToEnd_[first - firstStart_], lastFromStart_[last - lastStart_]);
        }
        if (first == firstStart_) {
            return firstFromStart_[last - firstStart_];
        }
        if (last + 1 == firstEnd_) {
            return firstToEnd_[first - firstStart_];
        }
        return ValueByValue(first, last);
    }

  private:
    struct Block {
        std::size_t index = static_cast<std::size_t>(-1);  // none yet
        std::vector<double> fromStart;  // least from the block's first value up to each
        std::vector<double> toEnd;      // least from each value to the block's last
    };

    // The block of the values from `start` on, the `index`-th: two blocks next to each other are
    // held side by side.
    const Block& Held(std::size_t index, std::size_t start);
    // On to the blocks that hold `first`, or `last`.
    void FirstInto(std::size_t first);
    void LastInto(std::size_t last);
    [[nodiscard]] double ValueByValue(std::size_t first, std::size_t last) const;

    std::span<const double> values_;
    std::size_t block_;
    std::array<Block, 2> held_;
    // The blocks of the last run's ends: which, where they start, and what they hold.
    std::size_t firstBlock_ = 0;
    std::size_t firstStart_ = 0;
    std::size_t firstEnd_ = 0;  // one past the block's last value
    const double* firstFromStart_ = nullptr;
    const double* firstToEnd_ = nullptr;
    std::size_t lastBlock_ = 0;
    std::size_t lastStart_ = 0;
    const double* lastFromStart_ = nullptr;
};

}  // namespace hostkit::trelmo
