#include "WindowSelection.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace hostkit::trelmo {
namespace {

// About a fifth of the values of even noise lie in this band around their 80th percentile, and
// windows a quarter of a width apart mostly find their k-th still inside it.
constexpr double kBandBelow = 0.8;
constexpr double kBandAbove = 1.25;

// Up to this many values, the k-th is found by ranking each value without branches on the values,
// where ordering them guesses wrong at every other step. Ties are ranked by position (a value is
// after the equal ones before it), so every value has its own rank and one comparison per pair of
// values decides it.
constexpr std::size_t kMostCounted = 48;

// Windows of fewer values than this are split at a band afresh each time: one pass over so few
// values costs less than keeping the band up to date as values leave and enter, and most often
// less than the ranking of all of them that a band drifted off the k-th would then take.
constexpr std::size_t kMostSplitAfresh = 64;
// Bands tried for such a window before all its values are ranked.
constexpr int kFreshBands = 3;

// Two values at a time, with the compiler's vectors: a comparison of two pairs gives a mask of
// all ones (-1) where it holds, so subtracting masks counts.
using DoublePair = double __attribute__((vector_size(16)));
using CountPair = std::int64_t __attribute__((vector_size(16)));

// How many of values[from, to) the value ranks after: those below it, or with `orEqual` those not
// above it.
template <bool kOrEqual>
std::size_t RanksAfter(const double* values, std::size_t from, std::size_t to, double v) {
    const DoublePair vv = {v, v};
    CountPair count = {0, 0};
    std::size_t j = from;
    for (; j + 2 <= to; j += 2) {
        DoublePair other;
        std::memcpy(&other, values + j, sizeof other);
        if constexpr (kOrEqual) {
            count -= other <= vv;
        } else {
            count -= other < vv;
        }
    }
    auto ranks = static_cast<std::size_t>(count[0] + count[1]);
    if (j < to) {
        ranks += static_cast<std::size_t>(kOrEqual ? values[j] <= v : values[j] < v);
    }
    return ranks;
}

double CountedNth(std::span<const double> values, std::size_t k) {
    const double* data = values.data();
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double v = data[i];
        const std::size_t rank =
            RanksAfter<true>(data, 0, i, v) + RanksAfter<false>(data, i + 1, count, v);
        if (rank == k) {
            return v;
        }
    }
    return values[k];  // not reached: some value has the k-th rank
}

// `values` may be reordered.
double NthOf(std::span<double> values, std::size_t k) {
    if (values.size() <= kMostCounted) {
        return CountedNth(values, k);
    }
    const auto kth = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), kth, values.end());
    return *kth;
}

}  // namespace

WindowSelection::WindowSelection(std::span<const double> values, std::span<const std::uint8_t> keep)
    : values_(values), keep_(keep) {}

std::span<const double> WindowSelection::Kept(std::size_t first, std::size_t last) {
    scratch_.resize(last - first + 1);
    std::size_t kept = 0;
    for (std::size_t i = first; i <= last; ++i) {
        scratch_[kept] = values_[i];
        kept += static_cast<std::size_t>(Keeps(i));
    }
    return {scratch_.data(), kept};
}

void WindowSelection::BandAround(double kth, std::size_t first, std::size_t last) {
    banded_ = true;
    low_ = kth * kBandBelow;
    high_ = kth * kBandAbove;
    below_ = 0;
    band_.clear();
    bandAt_.clear();
    bandHead_ = 0;
    Enter(first, last);
    first_ = first;
    last_ = last;
}

template <bool kFlagged, bool kPositions>
std::size_t WindowSelection::Classify(std::size_t from, std::size_t last, double* band,
                                      std::size_t* bandAt, std::size_t inside) {
    // Held in locals: stores into the band could otherwise be taken to change them.
    const double low = low_;
    const double high = high_;
    const double* values = values_.data();
    const std::uint8_t* keep = keep_.data();
    std::size_t below = 0;
    for (std::size_t i = from; i <= last; ++i) {
        const double v = values[i];
        const std::size_t kept = kFlagged ? static_cast<std::size_t>(keep[i] != 0) : 1;
        below += kept & static_cast<std::size_t>(v < low);
        band[inside] = v;
        if constexpr (kPositions) {
            bandAt[inside] = i;
        }
        inside += kept & static_cast<std::size_t>(v >= low) & static_cast<std::size_t>(v < high);
    }
    below_ += below;
    return inside;
}

void WindowSelection::Enter(std::size_t from, std::size_t last) {
    if (last < from) {
        return;
    }
    const std::size_t inside = band_.size();
    band_.resize(inside + last - from + 1);
    bandAt_.resize(inside + last - from + 1);
    const std::size_t end =
        keep_.empty() ? Classify<false, true>(from, last, band_.data(), bandAt_.data(), inside)
                      : Classify<true, true>(from, last, band_.data(), bandAt_.data(), inside);
    band_.resize(end);
    bandAt_.resize(end);
}

void WindowSelection::MoveTo(std::size_t first, std::size_t last) {
    // Those leaving were counted below the band, or stand at its head.
    std::size_t leaving = 0;
    for (std::size_t i = first_; i < std::min(first, last_ + 1); ++i) {
        leaving += static_cast<std::size_t>(Keeps(i)) & static_cast<std::size_t>(values_[i] < low_);
    }
    below_ -= leaving;
    while (bandHead_ < band_.size() && bandAt_[bandHead_] < first) {
        ++bandHead_;
    }
    if (bandHead_ > band_.size() / 2) {  // the band's array grows by what enters, not without end
        band_.erase(band_.begin(), band_.begin() + static_cast<std::ptrdiff_t>(bandHead_));
        bandAt_.erase(bandAt_.begin(), bandAt_.begin() + static_cast<std::ptrdiff_t>(bandHead_));
        bandHead_ = 0;
    }
    Enter(std::max(last_ + 1, first), last);
    first_ = first;
    last_ = last;
}

bool WindowSelection::InBand(std::size_t k, double& kth) {
    const std::size_t inside = band_.size() - bandHead_;
    if (k < below_ || k >= below_ + inside) {
        return false;
    }
    const std::span<double> band(band_.data() + bandHead_, inside);
    if (inside <= kMostCounted) {
        kth = CountedNth(band, k - below_);
    } else {
        scratch_.assign(band.begin(), band.end());
        kth = NthOf(scratch_, k - below_);
    }
    return true;
}

double WindowSelection::NthOfAll(std::size_t first, std::size_t last, std::size_t k) {
    const std::size_t kept = Kept(first, last).size();  // into scratch_, which may be reordered
    return NthOf(std::span<double>(scratch_.data(), kept), k);
}

double WindowSelection::SplitAfresh(std::size_t first, std::size_t last, std::size_t k) {
    banded_ = false;  // the band kept from window to window is not followed here
    scratch_.resize(last - first + 1);
    low_ = lastKth_ * kBandBelow;
    high_ = lastKth_ * kBandAbove;
    for (int band = 0; band < kFreshBands; ++band) {
        below_ = 0;
        const std::size_t inside =
            keep_.empty() ? Classify<false, false>(first, last, scratch_.data(), nullptr, 0)
                          : Classify<true, false>(first, last, scratch_.data(), nullptr, 0);
        if (k >= below_ && k < below_ + inside) {
            lastKth_ = NthOf(std::span<double>(scratch_.data(), inside), k - below_);
            return lastKth_;
        }
        // The next band lies next to this one, on the k-th's side, and is wider.
        if (k < below_) {
            high_ = low_;
            low_ *= kBandBelow * kBandBelow;
        } else {
            low_ = high_;
            high_ *= kBandAbove * kBandAbove;
        }
    }
    lastKth_ = NthOfAll(first, last, k);
    return lastKth_;
}

double WindowSelection::KthSmallest(std::size_t first, std::size_t last, std::size_t k) {
    if (last - first < kMostSplitAfresh && lastKth_ > 0.0) {
        return SplitAfresh(first, last, k);
    }
    double kth = 0.0;
    if (banded_) {
        MoveTo(first, last);
        if (InBand(k, kth)) {
            lastKth_ = kth;
            return kth;
        }
        // The band drifted off: one around the last window's k-th most often holds this one's.
        BandAround(lastKth_, first, last);
        if (InBand(k, kth)) {
            lastKth_ = kth;
            return kth;
        }
    }
    kth = NthOfAll(first, last, k);
    lastKth_ = kth;
    if (kth > 0.0) {
        BandAround(kth, first, last);
    } else {
        banded_ = false;  // no band around 0: the next window ranks all of its values again
    }
    return kth;
}

}  // namespace hostkit::trelmo
