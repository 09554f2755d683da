#pragma once

#include "LcRun.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "ArrayEncoding.h"
#include "ChromatographicPeak.h"

namespace hostkit::simulator {

enum class TimeUnit { Minutes, Seconds };

// Function ids ("function=F process=0 scan=K", every function MS level 1) or plain scan ids
// ("scan=N", function F stored as MS level F).
enum class IdStyle { Function, Scan };

// Everything that decides the content of a simulated file; the same options and seed give the
// same bytes.
struct SimulationOptions {
    std::filesystem::path output;
    std::filesystem::path manifest;  // empty: none written

    int functions = 1;
    std::int64_t scansPerFunction = 600;
    std::int64_t pointsPerScan = 1000;
    double mzLow = 40.0;
    double mzHigh = 1000.0;
    double rtStartMinutes = 0.0;
    double rtEndMinutes = 10.0;
    std::vector<ChromatographicPeak> peaks = DefaultPeaks();
    double noiseLevel = 100.0;  // each point gets uniform noise in [0, noiseLevel)
    std::uint64_t seed = 1;

    ArrayEncoding mzEncoding;
    ArrayEncoding intensityEncoding;
    bool scanStatistics = true;
    TimeUnit timeUnit = TimeUnit::Minutes;
    bool chromatograms = true;
    std::int64_t analogPoints = 500;
    IdStyle idStyle = IdStyle::Scan;

    // One simulated LC run (LcRun.h) instead of the peaks above: one function of its scans at its
    // times, the mass trace on the point at m/z 44, the rest of its TIC shared by the other points.
    bool lcRun = false;
    bool unevenScans = false;  // the run's scan intervals drawn from 0.8 to 1.2 of 0.2 s
    bool denseRun = false;     // a dense run (DenseLcRunSettings)

    std::int64_t SpectrumCount() const { return functions * scansPerFunction; }
    // The LC run these options ask for.
    LcRunSettings RunSettings() const;
};

// The ion that carries an LC run's mass trace.
inline constexpr double kLcRunMassMz = 44.0;

// Throws std::invalid_argument naming the first option that cannot make a file.
void ValidateOptions(const SimulationOptions& options);

}  // namespace hostkit::simulator
