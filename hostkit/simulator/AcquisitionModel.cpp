/*
 * Computes the m/z grid, times and intensities of a simulated acquisition. The constructor fixes
 * the grid and gives each peak a point on it; after that the other methods only read this state. A
 * caller turns a spectrum index into a slot, then fills that slot's intensities, either from an LC
 * run or as noise plus peaks. The window, total and base peak methods share the peak formula of
 * the second path, so they give its noise-free part.
 */
#include "AcquisitionModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

#include "NumberText.h"

namespace hostkit::simulator {

namespace {

std::vector<double> EvenGrid(double low, double high, std::size_t points) {
    std::vector<double> grid(points, low);
    if (points > 1) {
        const double spacing = (high - low) / static_cast<double>(points - 1);
        for (std::size_t i = 0; i < points; ++i) {
            grid[i] = low + spacing * static_cast<double>(i);
        }
        // Computed from the spacing, the last point could miss `high` by a rounding error.
        grid.back() = high;
    }
    return grid;
}

// A binary search, so the grid must ascend. On 40, 41, 42 an ion at 41.3 lies between 41 and 42
// and takes index 1; one at 40.5 ties and takes the lower index 0. Ions beyond the grid take its
// nearest end.
std::size_t NearestPoint(const std::vector<double>& grid, double mz) {
    const auto above = std::lower_bound(grid.begin(), grid.end(), mz);
    if (above == grid.begin()) {
        return 0;
    }
    if (above == grid.end()) {
        return grid.size() - 1;
    }
    const auto below = above - 1;
    return static_cast<std::size_t>((mz - *below <= *above - mz ? below : above) - grid.begin());
}

}  // namespace

// Keeps a reference to `options`, which must outlive the model.
AcquisitionModel::AcquisitionModel(const SimulationOptions& options)
    : options_(options),
      grid_(EvenGrid(options.mzLow, options.mzHigh,
                     static_cast<std::size_t>(options.pointsPerScan))) {
    // Decide every ion's point on the even grid first, so moving one cannot change another's.
    std::map<std::size_t, double> taken;
    if (options.lcRun) {
        run_ = SimulateLcRun(options.RunSettings(), options.seed);
        // Claimed before the peaks, so a peak of another m/z that lands on this point is refused
        // instead of moving it.
        runMassPoint_ = NearestPoint(grid_, kLcRunMassMz);
        taken.emplace(runMassPoint_, kLcRunMassMz);
    }
    for (const ChromatographicPeak& peak : options.peaks) {
        const std::size_t point = NearestPoint(grid_, peak.mz);
        // emplace leaves an existing entry alone, so `slot` then holds the earlier ion. Peaks of
        // equal m/z share one point.
        const auto [slot, fresh] = taken.emplace(point, peak.mz);
        if (!fresh && slot->second != peak.mz) {
            std::string message = "ions at m/z ";
            AppendNumber(message, slot->second);
            message += " and ";
            AppendNumber(message, peak.mz);
            throw std::invalid_argument(message +
                                        " fall on the same grid point; use more --points");
        }
        ionPoints_.push_back(point);
    }
    // Each ion lies on its point's side of the midpoint to a neighbour, so the moved grid still
    // ascends.
    for (const auto& [point, mz] : taken) {
        grid_[point] = mz;
    }
    const std::int64_t spectra = SpectrumCount();
    if (spectra > 1) {
        step_ = (options.rtEndMinutes - options.rtStartMinutes) / static_cast<double>(spectra - 1);
    }
}

// With 3 functions, index 7 gives function 7 % 3 + 1 = 2 and scan 7 / 3 + 1 = 3.
SpectrumSlot AcquisitionModel::Slot(std::int64_t spectrumIndex) const {
    const std::int64_t functions = options_.functions;
    const double minutes =
        run_ ? run_->tic.minutes[static_cast<std::size_t>(spectrumIndex)]
             : options_.rtStartMinutes + step_ * static_cast<double>(spectrumIndex);
    return {static_cast<int>(spectrumIndex % functions) + 1, spectrumIndex / functions + 1,
            minutes};
}

// The TIC must sum to the run's TIC: what the mass point does not carry, the others share.
void AcquisitionModel::FillFromRun(std::int64_t scan, std::span<double> intensities) const {
    const auto i = static_cast<std::size_t>(scan - 1);
    const double mass = run_->mass.intensities[i];
    // With 10 points, a TIC of 1000 and 100 on the mass point, the other 9 get 900 / 9 = 100 each.
    // Fewer than two points would leave nothing to divide by.
    const double share =
        (run_->tic.intensities[i] - mass) / static_cast<double>(intensities.size() - 1);
    for (double& value : intensities) {
        value = share;
    }
    intensities[runMassPoint_] = mass;
}

double AcquisitionModel::PeakSignal(std::size_t peak, int function, double minutes) const {
    const ChromatographicPeak& p = options_.peaks[peak];
    // A height of 2e5 gives 2e5 at the apex in function 1 and 1e5 in function 2.
    return p.height / function * p.ProfileAt(minutes);
}

void AcquisitionModel::FillIntensities(const SpectrumSlot& slot, NoiseSource& noise,
                                       std::span<double> intensities) const {
    if (run_) {
        FillFromRun(slot.scan, intensities);
        return;
    }
    const double level = options_.noiseLevel;
    for (double& value : intensities) {
        value = level * noise.NextUnit();
    }
    for (std::size_t peak = 0; peak < ionPoints_.size(); ++peak) {
        intensities[ionPoints_[peak]] += PeakSignal(peak, slot.function, slot.minutes);
    }
}

double AcquisitionModel::WindowSignal(int function, double minutes, double low, double high) const {
    double sum = 0.0;
    for (std::size_t peak = 0; peak < ionPoints_.size(); ++peak) {
        const double mz = grid_[ionPoints_[peak]];
        if (mz >= low && mz <= high) {
            sum += PeakSignal(peak, function, minutes);
        }
    }
    return sum;
}

double AcquisitionModel::TotalSignal(int function, double minutes) const {
    double sum = 0.0;
    for (std::size_t peak = 0; peak < ionPoints_.size(); ++peak) {
        sum += PeakSignal(peak, function, minutes);
    }
    return sum;
}

// Sums by point before comparing, because peaks can share an ion: 1e5 and 6e4 on one point beat a
// lone 1.5e5. Without peaks the result is 0.
double AcquisitionModel::BasePeakSignal(int function, double minutes) const {
    std::map<std::size_t, double> byPoint;
    for (std::size_t peak = 0; peak < ionPoints_.size(); ++peak) {
        byPoint[ionPoints_[peak]] += PeakSignal(peak, function, minutes);
    }
    double best = 0.0;
    for (const auto& entry : byPoint) {
        best = std::max(best, entry.second);
    }
    return best;
}

std::size_t AcquisitionModel::PointsInWindow(double low, double high) const {
    return static_cast<std::size_t>(std::count_if(
        grid_.begin(), grid_.end(), [&](double mz) { return mz >= low && mz <= high; }));
}

// Peaks count whatever their m/z. At the apex of a lone 2e5 peak the value is 1 + 0.001 * 2e5 =
// 201.
double AcquisitionModel::AnalogValue(double minutes) const {
    double value = kAnalogBaseline;
    for (const ChromatographicPeak& peak : options_.peaks) {
        value += kAnalogPerHeight * peak.height * peak.ProfileAt(minutes);
    }
    return value;
}

}  // namespace hostkit::simulator
