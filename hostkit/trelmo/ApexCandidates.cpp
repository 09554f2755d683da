#include "ApexCandidates.h"

#include <algorithm>

#include "ScratchArray.h"

namespace hostkit::trelmo {
namespace {

struct Turn {
    std::size_t index;
    double value;
    bool confirmedMaximum;
};

// For every turn, the index (into `turns`) of the lowest turn between it and the nearest strictly
// higher turn before it in the given order (or the sequence's end). One pass with a stack of ever
// higher turns towards its bottom, each entry carrying its value and the lowest turn it covers.
template <class Order>
ScratchArray<std::size_t> LowestTowardsHigher(std::span<const Turn> turns, Order order) {
    struct Entry {
        double value;
        double lowValue;
        std::size_t low;
    };
    ScratchArray<std::size_t> lowest(turns.size(), ScratchArray<std::size_t>::Overwritten{});
    ScratchArray<Entry> stack(typename ScratchArray<Entry>::Growing{});
    for (std::size_t step = 0; step < turns.size(); ++step) {
        const std::size_t k = order(step);
        Entry entry{turns[k].value, turns[k].value, k};
        while (!stack.empty() && stack.back().value <= entry.value) {
            if (stack.back().lowValue < entry.lowValue) {
                entry.lowValue = stack.back().lowValue;
                entry.low = stack.back().low;
            }
            stack.pop_back();
        }
        lowest[k] = entry.low;
        stack.push_back(entry);
    }
    return lowest;
}

// The swings of at least `rise`: a maximum is confirmed once the trace has fallen that far below
// it (strictly below), a minimum once it has risen that far above it. Both ends of the trace and
// the extremes still pending at the end are kept as plain turns, since they can be bases or higher
// points too.
class SwingTracker {
  public:
    SwingTracker(std::span<const double> y, double rise) : y_(y), rise_(rise) {}

    ScratchArray<Turn> Run() {
        Add(0, false);
        high_ = {0, 0};
        low_ = 0;
        for (std::size_t i = 1; i < y_.size();) {
            switch (mode_) {
                case Mode::Unknown:
                    Settle(i);
                    ++i;
                    break;
                case Mode::Rising:
                    i = Rise(i);
                    break;
                case Mode::Falling:
                    i = Fall(i);
                    break;
            }
        }
        FinishPending();
        Add(y_.size() - 1, false);
        return std::move(turns_);
    }

  private:
    struct Plateau {
        std::size_t first;
        std::size_t last;
    };

    enum class Mode { Unknown, Rising, Falling };

    void Add(std::size_t index, bool confirmedMaximum) {
        if (!turns_.empty() && turns_.back().index == index) {
            turns_.back().confirmedMaximum = turns_.back().confirmedMaximum || confirmedMaximum;
            return;
        }
        turns_.push_back({index, y_[index], confirmedMaximum});
    }

    void AddHigh(bool confirmed) { Add(high_.first + (high_.last - high_.first) / 2, confirmed); }

    void TrackHigh(std::size_t i) {
        if (y_[i] > y_[high_.first]) {
            high_ = {i, i};
        } else if (y_[i] == y_[high_.first] && i == high_.last + 1) {
            high_.last = i;
        }
    }

    void TrackLow(std::size_t i) {
        if (y_[i] < y_[low_]) {
            low_ = i;
        }
    }

    bool FellFromHigh(std::size_t i) const {
        const double top = y_[high_.first];
        return y_[i] < top && top - y_[i] >= rise_;
    }

    bool RoseFromLow(std::size_t i) const {
        const double bottom = y_[low_];
        return y_[i] > bottom && y_[i] - bottom >= rise_;
    }

    // Before the first swing it is open whether the trace first rises or falls.
    void Settle(std::size_t i) {
        TrackHigh(i);
        TrackLow(i);
        if (FellFromHigh(i)) {
            if (low_ < high_.first) {
                Add(low_, false);
            }
            AddHigh(true);
            StartFalling(i);
        } else if (RoseFromLow(i)) {
            if (high_.last < low_) {
                AddHigh(false);
            }
            Add(low_, false);
            StartRising(i);
        }
    }

    // Steps through a rise from scan i until the trace has fallen far enough below its top, in one
    // loop with the top held in a register; returns the next scan.
    std::size_t Rise(std::size_t i) {
        Plateau high = high_;
        double top = y_[high.first];
        for (; i < y_.size(); ++i) {
            const double value = y_[i];
            if (value > top) {
                high = {i, i};
                top = value;
            } else if (value == top && i == high.last + 1) {
                high.last = i;
            } else if (value < top && top - value >= rise_) {
                high_ = high;
                AddHigh(true);
                StartFalling(i);
                return i + 1;
            }
        }
        high_ = high;
        return i;
    }

    // The same through a fall, until the trace has risen far enough above its bottom.
    std::size_t Fall(std::size_t i) {
        std::size_t low = low_;
        double bottom = y_[low];
        for (; i < y_.size(); ++i) {
            const double value = y_[i];
            if (value < bottom) {
                low = i;
                bottom = value;
            } else if (value > bottom && value - bottom >= rise_) {
                low_ = low;
                Add(low_, false);
                StartRising(i);
                return i + 1;
            }
        }
        low_ = low;
        return i;
    }

    void StartFalling(std::size_t i) {
        mode_ = Mode::Falling;
        low_ = i;
    }

    void StartRising(std::size_t i) {
        mode_ = Mode::Rising;
        high_ = {i, i};
    }

    void FinishPending() {
        if (mode_ == Mode::Rising) {
            AddHigh(false);
        } else if (mode_ == Mode::Falling) {
            Add(low_, false);
        } else if (low_ < high_.first) {
            Add(low_, false);
            AddHigh(false);
        } else {
            AddHigh(false);
            Add(low_, false);
        }
    }

    std::span<const double> y_;
    double rise_;
    Mode mode_ = Mode::Unknown;
    Plateau high_{0, 0};
    std::size_t low_ = 0;
    // Kept for the next trace: on a noisy one, about one scan in six is a turn.
    ScratchArray<Turn> turns_{ScratchArray<Turn>::Growing{}};
};

}  // namespace

// Without branches: on noise every step goes up or down at random, and a mispredicted branch per
// scan would cost more than all the rest of the count.
std::size_t CountLocalMaxima(std::span<const double> y) {
    std::size_t count = 0;
    bool rising = false;  // the last change was up
    for (std::size_t i = 1; i < y.size(); ++i) {
        const bool up = y[i] > y[i - 1];
        const bool down = y[i] < y[i - 1];
        count += static_cast<std::size_t>(rising & down);
        rising = up | (rising & !down);
    }
    return count;
}

std::vector<ApexCandidate> FindApexCandidates(std::span<const double> smoothed, double leastRise) {
    return FindApexCandidates(smoothed, leastRise, [](const ApexCandidate&) { return true; });
}

std::vector<ApexCandidate> FindApexCandidates(
    std::span<const double> smoothed, double leastRise,
    const std::function<bool(const ApexCandidate&)>& keep) {
    std::vector<ApexCandidate> candidates;
    if (smoothed.size() < 3) {
        return candidates;
    }
    const ScratchArray<Turn> turns = SwingTracker(smoothed, leastRise).Run();
    const std::size_t count = turns.size();
    const auto left = LowestTowardsHigher(turns.span(), [](std::size_t step) { return step; });
    const auto right =
        LowestTowardsHigher(turns.span(), [count](std::size_t step) { return count - 1 - step; });
    const std::size_t last = smoothed.size() - 1;
    for (std::size_t k = 0; k < count; ++k) {
        const Turn& turn = turns[k];
        if (!turn.confirmedMaximum || turn.index == 0 || turn.index == last) {
            continue;
        }
        const std::size_t leftBase = turns[left[k]].index;
        const std::size_t rightBase = turns[right[k]].index;
        const double base = std::max(smoothed[leftBase], smoothed[rightBase]);
        const ApexCandidate candidate{turn.index, leftBase, rightBase, turn.value - base};
        if (keep(candidate)) {
            candidates.push_back(candidate);
        }
    }
    return candidates;
}

}  // namespace hostkit::trelmo
