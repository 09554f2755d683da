#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "ScratchArray.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The noise (deviation of one scan's intensity) at each scan: one value per block of scans, or
// with the local method one per scan, running straight between estimates a fixed time apart.
class NoiseProfile {
  public:
    NoiseProfile(std::size_t scans, std::size_t blockLength, std::vector<double> blockNoise,
                 bool interpolated = false)
        : scans_(scans),
          blockLength_(blockLength),
          blockNoise_(std::move(blockNoise)),
          interpolated_(interpolated),
          perScan_(PerScan()) {}
    // One value per scan, in storage the thread keeps for the next trace as long.
    NoiseProfile(std::size_t scans, ScratchArray<double> perScan)
        : scans_(scans),
          blockLength_(1),
          blockNoise_(std::move(perScan)),
          interpolated_(false),
          perScan_(PerScan()) {}

    // The noise of the scan's block, or between the estimates either side of it.
    double operator[](std::size_t scan) const {
        if (perScan_ != nullptr) {
            return perScan_[scan];  // one estimate per scan: one load in the scans' loops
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
        const std::span<const double> values = blockNoise_.span();
        return *std::min_element(values.begin(), values.end());
    }
    // No block's noise below `floor`.
    void Floor(double floor) {
        for (double& noise : blockNoise_.span()) {
            noise = std::max(noise, floor);
        }
    }

  private:
    const double* PerScan() {
        return blockLength_ == 1 && blockNoise_.size() == scans_ ? blockNoise_.data() : nullptr;
    }

    std::size_t scans_;
    std::size_t blockLength_;
    ScratchArray<double> blockNoise_;  // never empty; its values stay put when the profile moves
    bool interpolated_;
    const double* perScan_;  // blockNoise_'s values where there is one per scan, else null
};

// Differences of neighbouring raw intensities scatter with s * sqrt(2) for white noise of
// deviation s, while a smooth peak or a straight baseline shifts them little or all alike: their
// median absolute deviation hardly sees peaks, their standard deviation does. `window` 0 gives one
// estimate for the trace, else one per block of that many scans (a remainder under half a block
// joins the one before); a block of more than 8192 scans is read from an even sample of 8192.
// `inPeak` (empty, or a flag per scan) leaves out differences inside peaks where a block keeps
// enough: peaks' slopes and shot noise would raise the estimate above the baseline's noise, which
// the thresholds are for.
//
// The local method reads second differences (y[i-1] - 2 y[i] + y[i+1], scatter s * sqrt(6)), which
// a slope does not shift at all, within a window of at least `window` scans (0: 32) and 0.25 min
// either side: their 80th percentile of magnitudes as a normal deviation, first from all, then
// without the scans where the eroded trace stands well above its lowest nearby. Every input lies
// in the window, so a peak depends on the trace around it alone; `inPeak` is not used. `times`
// (empty, or minutes per scan) puts the estimates at the same times in a part as in the whole.
NoiseProfile EstimateNoise(std::span<const double> intensities, TrelmoNoiseMethod method,
                           int window, std::span<const std::uint8_t> inPeak = {},
                           std::span<const double> times = {});

}  // namespace hostkit::trelmo
