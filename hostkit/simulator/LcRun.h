#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ElutionProfile.h"

namespace hostkit::simulator {

// What a simulated peak is there to try: the situations in which integration goes wrong.
enum class PeakRole {
    Tall,            // hundreds of noise deviations, where shot noise rules the top
    Narrow,          // the fewest scans across
    BroadTailing,    // wide, with an exponential tail
    Pair,            // one of two peaks that meet at a valley
    Slope,           // on a linear ramp that starts and ends in kinks beside the peak
    Small,           // 5 to 20 noise deviations
    CurvedBaseline,  // on the steep part of an exponentially falling baseline
    Chain,           // one of three or four peaks in a row that meet at valleys
    Step,            // one of two peaks with a step of the background between them
    RampCluster,     // one of two peaks that meet at a valley, both on a linear ramp
};
std::string_view RoleName(PeakRole role);
inline constexpr int kRoleCount = 10;

// How a run is acquired and how its peaks are drawn. Widths are full widths at half height in
// scans (the scan interval's mean); heights in noise deviations at the peak's baseline.
struct LcRunSettings {
    int scans = 1500;
    double intervalSeconds = 0.2;
    bool unevenSpacing = false;  // each interval drawn from 0.8 to 1.2 of the mean
    double narrowestScans = 15;
    double widestScans = 100;
    double largestTauPerSigma = 1.3;
    // Peaks laid out until about three quarters of the trace lies inside them, with chains,
    // steps and ramps of the background under clusters, as busy real runs are.
    bool dense = false;
};

// The settings of a dense run: twice the scans, so that its chains and clusters fit.
LcRunSettings DenseLcRunSettings();

// One peak as put in, with its own figures, which neighbours and baselines do not change.
struct TruePeak {
    PeakRole role = PeakRole::Tall;
    double apexMinutes = 0.0;
    double apexScan = 0.0;  // fractional scan index (from 0) of the apex
    double height = 0.0;    // above the true baseline
    double areaSeconds = 0.0;
    double fwhmScans = 0.0;
    double tauPerSigma = 0.0;
    double noise = 0.0;  // standard deviation of one scan at the peak's baseline
};

// A trace as the reader would build it, times in minutes, and what is in it.
struct SimulatedTrace {
    std::vector<double> minutes;
    std::vector<double> intensities;
    std::vector<double> baseline;       // the true baseline under the peaks at each scan
    std::vector<double> signal;         // the peaks' summed signal at each scan, without noise
    std::vector<double> baselineNoise;  // deviation of one scan at that baseline
    std::vector<TruePeak> peaks;        // in order of their apexes
    double noise = 0.0;                 // deviation at the trace's mean baseline
};

// The two traces of a run: the TIC (peaks of every role but the curved baseline, on a baseline
// drifting by 30 % over the run) and a mass trace (peaks on an exponentially falling baseline).
// Both carry white noise, shot noise (variance growing with the intensity) and the scatter of a
// varying number of points per scan. The same settings and seed give the same traces.
// std::invalid_argument when the settings leave too few scans for the run's peaks.
struct LcRun {
    SimulatedTrace tic;
    SimulatedTrace mass;
};
LcRun SimulateLcRun(const LcRunSettings& settings, std::uint64_t seed);

// Where time t falls among increasing scan times, as a fractional scan index from 0 (held at the
// first and the last scan outside them).
double FractionalScan(std::span<const double> times, double t);

}  // namespace hostkit::simulator
