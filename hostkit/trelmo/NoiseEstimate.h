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
class NoiseProfile {
  public:
    NoiseProfile(std::size_t scans, std::size_t blockLength, std::vector<double> blockNoise)
        : scans_(scans), blockLength_(blockLength), blockNoise_(std::move(blockNoise)) {}

    // The noise of the block that holds the scan.
    double operator[](std::size_t scan) const {
        return blockNoise_[std::min(scan / blockLength_, blockNoise_.size() - 1)];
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
};

// `inPeak` (empty, or one flag per scan) marks the scans that lie inside peaks: only differences
// between two scans outside them count, where a block has enough of those. Peaks cover much of a
// busy trace, and both their slopes and their shot noise (which grows with the intensity) would
// raise the estimate above the noise of the baseline that the thresholds are meant for.
NoiseProfile EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                           int window, std::span<const std::uint8_t> inPeak = {});

}  // namespace hostkit::trelmo
