#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The noise (standard deviation of one scan's intensity) around each scan, from the differences of
// neighbouring raw intensities: for white noise of deviation s they scatter with s * sqrt(2), while
// a smooth peak or a straight baseline shifts them only a little or all alike. The median absolute
// deviation of the differences hardly sees peaks at all; the standard deviation does.
//
// A block of more than 8192 scans is estimated from an even sample of 8192 of its differences.
// window 0 estimates one value for the whole trace; otherwise consecutive blocks of `window` scans
// each get their own (a last block shorter than half a window joins the one before it).
//
// The local method estimates the noise at scans a fixed time apart from the scans nearest each,
// and between those scans the noise runs straight from one estimate to the next: one value per
// scan.
class NoiseProfile {
  public:
    NoiseProfile(std::size_t scans, std::size_t blockLength, std::vector<double> blockNoise,
                 bool interpolated = false)
        : scans_(scans),
          blockLength_(blockLength),
          blockNoise_(std::move(blockNoise)),
          interpolated_(interpolated) {}

    // The noise of the block that holds the scan, or between the estimates either side of it.
    double operator[](std::size_t scan) const {
        if (blockLength_ == 1 && blockNoise_.size() == scans_) {
            return blockNoise_[scan];  // one estimate per scan: no division in the scans' loops
        }
        const std::size_t block = std::min(scan / blockLength_, blockNoise_.size() - 1);
        if (!interpolated_ || block + 1 == blockNoise_.size()) {
            return blockNoise_[block];
        }
        const double share =
            static_cast<double>(scan - block * blockLength_) / static_cast<double>(blockLength_);
        return blockNoise_[block] + share * (blockNoise_[block + 1] - blockNoise_[block]);
    }
    [[nodiscard]] std::size_t size() const { return scans_; }
    [[nodiscard]] double Least() const {
        return *std::min_element(blockNoise_.begin(), blockNoise_.end());
    }
    // No block's noise below `floor`.
    void Floor(double floor) {
        for (double& noise : blockNoise_) {
            noise = std::max(noise, floor);
        }
    }

  private:
    std::size_t scans_;
    std::size_t blockLength_;
    std::vector<double> blockNoise_;  // never empty
    bool interpolated_;
};

// With the local method the noise around a scan comes from the second differences
// (y[i-1] - 2 y[i] + y[i+1], which scatter with s * sqrt(6)) within a window around it: at least
// `window` scans (0: 32), and every scan within a quarter of a minute either side. Their 80th
// percentile of magnitudes, as the standard deviation of normal data it would be: a slope does
// not shift them at all and a peak's curvature little. A first estimate from all of them shows
// where the trace, eroded over a few scans so that spikes vanish, stands well above its lowest
// nearby; the second leaves those scans out where a quarter of the window remains. Every input
// lies within the window, so a peak's detection and figures depend on the trace around it, not
// on the rest of the run; `inPeak` is not used.
//
// `inPeak` (empty, or one flag per scan) marks the scans that lie inside peaks: for the other
// methods only differences between two scans outside them count, where a block has enough of
// those. Peaks cover much of a busy trace, and both their slopes and their shot noise (which grows
// with the intensity) would raise the estimate above the noise of the baseline that the thresholds
// are meant for.
// `times` (empty, or the scans' times in minutes) places the local method's estimates at the same
// times in a part of a trace as in the whole, and sets its window and erosion.
NoiseProfile EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                           int window, std::span<const std::uint8_t> inPeak = {},
                           std::span<const double> times = {});

}  // namespace hostkit::trelmo
