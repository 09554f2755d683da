/*
 * Moves the two ends of a run forward block by block and fills each block's running minima when an
 * end first reaches it. Least takes its answers from the pointers set here, and since the block
 * starts only ever grow, an earlier run cannot be asked for again.
 */
#include "WindowMinima.h"

#include <algorithm>

namespace hostkit::trelmo {

// At least 1 even for no values or a `longest` of 0, since steps of 0 would never reach a later
// block.
WindowMinima::WindowMinima(std::span<const double> values, std::size_t longest)
    : values_(values), block_(std::max<std::size_t>(1, std::min(longest, values.size()))) {
    for (Block& held : held_) {
        held.fromStart.resize(block_);
        held.toEnd.resize(block_);
    }
    if (!values.empty()) {
        FirstInto(0);
        LastInto(0);
    }
}

void WindowMinima::FirstInto(std::size_t first) {
    while (first - firstStart_ >= block_) {
        firstStart_ += block_;
        ++firstBlock_;
    }
    const Block& held = Held(firstBlock_, firstStart_);
    firstEnd_ = std::min(values_.size(), firstStart_ + block_);
    firstFromStart_ = held.fromStart.data();
    firstToEnd_ = held.toEnd.data();
}

void WindowMinima::LastInto(std::size_t last) {
    while (last - lastStart_ >= block_) {
        lastStart_ += block_;
        ++lastBlock_;
    }
    lastFromStart_ = Held(lastBlock_, lastStart_).fromStart.data();
}

const WindowMinima::Block& WindowMinima::Held(std::size_t index, std::size_t start) {
    // Neighbouring indexes differ in parity, so filling one block never overwrites the one beside
    // it.
    Block& held = held_[index % 2];
    if (held.index == index) {
        return held;
    }
    held.index = index;
    const std::size_t length = std::min(block_, values_.size() - start);
    const double* values = values_.data() + start;
    // For a block of 5, 2, 7, 3 this gives fromStart 5, 2, 2, 2 and toEnd 2, 2, 3, 3.
    double least = values[0];
    for (std::size_t i = 0; i < length; ++i) {
        least = std::min(least, values[i]);
        held.fromStart[i] = least;
    }
    least = values[length - 1];
    for (std::size_t i = length; i-- > 0;) {
        least = std::min(least, values[i]);
        held.toEnd[i] = least;
    }
    return held;
}

// A running least rather than the position of the least: no branch on the values.
double WindowMinima::ValueByValue(std::size_t first, std::size_t last) const {
    double least = values_[first];
    for (std::size_t i = first + 1; i <= last; ++i) {
        least = std::min(least, values_[i]);
    }
    return least;
}

}  // namespace hostkit::trelmo
