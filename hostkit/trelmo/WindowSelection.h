#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace hostkit::trelmo {

// The k-th smallest (0-based) of the values in windows [first, last] of one array that follow one
// another, each starting and ending no earlier than the one before, and so share most of their
// values; with `keep` (empty, or a flag per value) only the values whose flag is not 0 count.
// The values are split at a band around an earlier window's k-th: those below it are counted, those
// inside it held in the order of the array. From one window to the next only the values that leave
// and enter are looked at, without branches on them, and only the band is ranked. Where the k-th
// lies outside the band, the window's values are all ranked and the band set anew around its k-th.
// Either way the result is exactly the k-th. A short window is split at a band around the last
// k-th afresh, then at bands beside it on the side of its k-th.
class WindowSelection {
  public:
    explicit WindowSelection(std::span<const double> values,
                             std::span<const std::uint8_t> keep = {});

    // k below the number of values the window keeps.
    double KthSmallest(std::size_t first, std::size_t last, std::size_t k);

    // The values the window keeps, in no order: valid until the next call.
    std::span<const double> Kept(std::size_t first, std::size_t last);

  private:
    bool Keeps(std::size_t i) const { return keep_.empty() || keep_[i] != 0; }
    void MoveTo(std::size_t first, std::size_t last);
    void BandAround(double kth, std::size_t first, std::size_t last);
    // Counts the values of [from, last] below the band and adds those inside it.
    void Enter(std::size_t from, std::size_t last);
    // Counts the values of [from, last] below the band into below_ and writes those inside it to
    // `band` from `inside` on, with their positions where asked; returns the band's new end.
    template <bool kFlagged, bool kPositions>
    std::size_t Classify(std::size_t from, std::size_t last, double* band, std::size_t* bandAt,
                         std::size_t inside);
    double SplitAfresh(std::size_t first, std::size_t last, std::size_t k);
    // The k-th of all the values the window keeps, ranked.
    double NthOfAll(std::size_t first, std::size_t last, std::size_t k);
    // The k-th, into `kth`, where the band holds it.
    bool InBand(std::size_t k, double& kth);

    std::span<const double> values_;
    std::span<const std::uint8_t> keep_;
    bool banded_ = false;
    double low_ = 0.0;  // the band is [low_, high_)
    double high_ = 0.0;
    double lastKth_ = 0.0;   // the last window's k-th
    std::size_t first_ = 0;  // the window the counts are of
    std::size_t last_ = 0;
    std::size_t below_ = 0;            // values kept in the window below the band
    std::vector<double> band_;         // values kept in the band, from the array's order
    std::vector<std::size_t> bandAt_;  // where each of them stands in the array
    std::size_t bandHead_ = 0;         // the first of them still in the window
    std::vector<double> scratch_;      // kept between windows: no allocation per window
};

}  // namespace hostkit::trelmo
