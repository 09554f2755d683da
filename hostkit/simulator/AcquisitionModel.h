#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "LcRun.h"
#include "NoiseSource.h"
#include "SimulationOptions.h"

namespace hostkit::simulator {

// Where a spectrum sits: functions take turns on one time axis, spectrum i being scan i / F + 1
// of function i % F + 1, as an instrument cycling through its functions records them.
struct SpectrumSlot {
    int function = 1;       // from 1
    std::int64_t scan = 1;  // from 1, within the function
    double minutes = 0.0;
};

// The simulated acquisition: an m/z grid shared by every scan, and intensities that are noise
// plus, at each peak's ion, the peak's elution profile. Everything the writer and the manifest
// state comes from here.
class AcquisitionModel {
  public:
    // `options` must have passed ValidateOptions. Throws std::invalid_argument when two ions of
    // different m/z fall on the same grid point.
    explicit AcquisitionModel(const SimulationOptions& options);

    std::int64_t SpectrumCount() const { return options_.SpectrumCount(); }
    SpectrumSlot Slot(std::int64_t spectrumIndex) const;

    // Evenly spaced from the low to the high end, except that the point nearest each peak's ion
    // is moved onto the ion's m/z, so a mass window around it catches the ion on any grid.
    const std::vector<double>& MzGrid() const { return grid_; }
    std::size_t IonPoint(std::size_t peak) const { return ionPoints_[peak]; }

    // Intensities of one spectrum; draws exactly one noise value per point, in point order (none
    // with an LC run, whose noise is drawn with the run).
    void FillIntensities(const SpectrumSlot& slot, NoiseSource& noise,
                         std::span<double> intensities) const;

    // Noise-free signal of the ion points whose m/z lies in [low, high], at any time.
    double WindowSignal(int function, double minutes, double low, double high) const;
    // Noise-free signal summed over every point, and the largest single point.
    double TotalSignal(int function, double minutes) const;
    double BasePeakSignal(int function, double minutes) const;

    std::size_t PointsInWindow(double low, double high) const;

    // The analog UV trace, noise-free so that its interpolation can be checked exactly:
    // a baseline plus each peak at a thousandth of its height.
    double AnalogValue(double minutes) const;
    static constexpr double kAnalogBaseline = 1.0;
    static constexpr double kAnalogPerHeight = 1.0e-3;

    // The LC run the spectra carry, with --lc-run.
    [[nodiscard]] const std::optional<LcRun>& Run() const { return run_; }

  private:
    void FillFromRun(std::int64_t scan, std::span<double> intensities) const;

    double PeakSignal(std::size_t peak, int function, double minutes) const;

    const SimulationOptions& options_;
    std::vector<double> grid_;
    std::vector<std::size_t> ionPoints_;
    double step_ = 0.0;
    std::optional<LcRun> run_;
    std::size_t runMassPoint_ = 0;
};

}  // namespace hostkit::simulator
