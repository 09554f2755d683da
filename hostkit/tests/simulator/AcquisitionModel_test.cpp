/*
 * These tests pin down the synthetic run behind a simulated file: the m/z grid, the order and
 * times of the spectra, and the intensities. A model is built from options and refuses unsuitable
 * ones in its constructor. After that, a slot gives a spectrum's function, scan and time, and
 * FillIntensities combines that slot with a noise source. The signal queries give the same peaks
 * without noise, so exact values can be expected.
 */
#include "AcquisitionModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace hostkit::simulator {
namespace {

SimulationOptions SmallOptions() {
    SimulationOptions options;
    options.output = "unused.mzML";
    options.scansPerFunction = 4;
    options.pointsPerScan = 50;
    options.rtStartMinutes = 1.0;
    options.rtEndMinutes = 2.0;
    // Each peak lists apex in minutes, height, full width at half maximum and m/z. Both apexes lie
    // at 1.5, the middle of the time range, so both ions peak together.
    options.peaks = {{1.5, 1000.0, 0.2, 44.0}, {1.5, 500.0, 0.2, 317.3}};
    options.noiseLevel = 10.0;
    return options;
}

// The point count is what the option says, and each ion sits exactly on a grid point, whatever
// the spacing: a window of +-0.5 around m/z 44 must catch the ion on a coarse grid too.
TEST(AcquisitionModelTest, GridHasExactlyThePointsAskedWithEveryIonOnAPoint) {
    for (const std::int64_t points : {1, 2, 3, 7, 50, 1001}) {
        SimulationOptions options = SmallOptions();
        options.pointsPerScan = points;
        // Two ions cannot share the single point of the smallest grid, so the smallest sizes are
        // tried with the m/z 44 ion alone.
        if (points < 3) {
            options.peaks.resize(1);
        }
        const AcquisitionModel model(options);
        const std::vector<double>& grid = model.MzGrid();
        ASSERT_EQ(grid.size(), static_cast<std::size_t>(points));
        EXPECT_TRUE(std::is_sorted(grid.begin(), grid.end())) << points << " points";
        for (std::size_t peak = 0; peak < options.peaks.size(); ++peak) {
            // Exact equality is intended: the grid holds the ion's own value, not a neighbour
            // rounded towards it.
            EXPECT_EQ(grid[model.IonPoint(peak)], options.peaks[peak].mz) << points << " points";
        }
        EXPECT_EQ(model.PointsInWindow(43.5, 44.5), 1u) << points << " points";
    }
}

TEST(AcquisitionModelTest, RefusesTwoIonsOnOnePoint) {
    SimulationOptions options = SmallOptions();
    // Five points are too few to give m/z 44 and 45 a point each.
    options.pointsPerScan = 5;
    options.peaks = {{1.5, 1.0, 0.2, 44.0}, {1.5, 1.0, 0.2, 45.0}};
    EXPECT_THROW(AcquisitionModel{options}, std::invalid_argument);
    // The same ion twice (two compounds at one m/z) is fine.
    options.peaks[1].mz = 44.0;
    EXPECT_NO_THROW(AcquisitionModel{options});
}

TEST(AcquisitionModelTest, FunctionsTakeTurnsOnOneTimeAxis) {
    SimulationOptions options = SmallOptions();
    options.functions = 3;
    const AcquisitionModel model(options);
    ASSERT_EQ(model.SpectrumCount(), 12);
    struct Expected {
        std::int64_t index;
        int function;
        std::int64_t scan;
    };
    // With three functions, index 11 gives function 11 % 3 + 1 = 3 and scan 11 / 3 + 1 = 4, using
    // whole-number division.
    for (const Expected& e : {Expected{0, 1, 1}, Expected{1, 2, 1}, Expected{2, 3, 1},
                              Expected{3, 1, 2}, Expected{11, 3, 4}}) {
        const SpectrumSlot slot = model.Slot(e.index);
        EXPECT_EQ(slot.function, e.function) << "spectrum " << e.index;
        EXPECT_EQ(slot.scan, e.scan) << "spectrum " << e.index;
    }
    EXPECT_DOUBLE_EQ(model.Slot(0).minutes, 1.0);
    EXPECT_DOUBLE_EQ(model.Slot(11).minutes, 2.0);
    EXPECT_LT(model.Slot(1).minutes, model.Slot(2).minutes);
}

TEST(AcquisitionModelTest, IntensitiesAreNoiseBelowTheLevelPlusEachPeakAtItsIon) {
    SimulationOptions options = SmallOptions();
    options.functions = 2;
    const AcquisitionModel model(options);
    std::vector<double> intensities(model.MzGrid().size());
    NoiseSource noise(7);
    // The slot is made by hand to place function 2 exactly on the apex, whatever times the model
    // gives its own spectra.
    const SpectrumSlot apexOfFunction2{2, 1, 1.5};
    model.FillIntensities(apexOfFunction2, noise, intensities);
    for (std::size_t i = 0; i < intensities.size(); ++i) {
        double signal = 0.0;
        if (i == model.IonPoint(0)) {
            // Function 2 carries half the signal of function 1, so the peak of height 1000
            // contributes 500 here.
            signal = 1000.0 / 2;
        } else if (i == model.IonPoint(1)) {
            signal = 500.0 / 2;
        }
        EXPECT_GE(intensities[i], signal) << "point " << i;
        EXPECT_LT(intensities[i], signal + options.noiseLevel) << "point " << i;
    }
    // The window holds only the m/z 44 ion, 1000 / 2 for function 2. For function 1 the total is
    // 1000 + 500 and the base peak is the larger of the two.
    EXPECT_DOUBLE_EQ(model.WindowSignal(2, 1.5, 43.5, 44.5), 500.0);
    EXPECT_DOUBLE_EQ(model.TotalSignal(1, 1.5), 1500.0);
    EXPECT_DOUBLE_EQ(model.BasePeakSignal(1, 1.5), 1000.0);
    // Half height one half-width from the apex: the width really is a FWHM.
    EXPECT_NEAR(model.WindowSignal(1, 1.6, 43.5, 44.5), 500.0, 1e-9);
}

TEST(AcquisitionModelTest, NoiseDependsOnlyOnTheSeed) {
    NoiseSource a(42);
    NoiseSource b(42);
    NoiseSource c(43);
    // A single differing draw is enough, since two seeds may agree on some values by chance.
    bool differs = false;
    for (int i = 0; i < 1000; ++i) {
        const double x = a.NextUnit();
        ASSERT_EQ(x, b.NextUnit());
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        differs = differs || x != c.NextUnit();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace hostkit::simulator
