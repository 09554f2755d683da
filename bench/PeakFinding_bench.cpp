#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "FoundPeakRecords.h"
#include "LcRun.h"
#include "ParameterSet.h"
#include "PeakFinder.h"
#include "ShippedParameters.h"

namespace {

using hostkit::IntegrationParams;
using hostkit::trelmo::DefaultParameters;
using hostkit::trelmo::FindPeaks;
using hostkit::trelmo::ToPeakRecords;

constexpr std::size_t kScans = 100000;

struct Trace {
    std::vector<double> times;
    std::vector<double> intensities;
};

// A function of 10^5 scans one second apart with a peak every 100 scans (1000 in all, 4 to 20
// scans wide at half height, heights over two decades) on a baseline with noise: the TIC, the
// base-peak trace and a mass trace differ in baseline, noise and which peaks they carry.
Trace MakeTrace(double baseline, double noise, int everyNth, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Trace trace;
    trace.times.resize(kScans);
    trace.intensities.resize(kScans);
    for (std::size_t i = 0; i < kScans; ++i) {
        trace.times[i] = static_cast<double>(i) / 60.0;
        trace.intensities[i] = baseline + noise *
                                              std::sqrt(-2.0 * std::log(unit(engine) + 1e-300)) *
                                              std::cos(2.0 * std::numbers::pi * unit(engine));
    }
    for (std::size_t peak = 0; peak * 100 + 50 < kScans; ++peak) {
        if (peak % static_cast<std::size_t>(everyNth) != 0) {
            continue;
        }
        const double center = static_cast<double>(peak * 100 + 50) + unit(engine);
        const double sigma = 2.0 + 6.0 * unit(engine);
        const double height = baseline * 0.2 + 100.0 * noise * std::pow(10.0, 2.0 * unit(engine));
        const auto first = static_cast<std::size_t>(center - 6 * sigma);
        const auto last = std::min(kScans - 1, static_cast<std::size_t>(center + 6 * sigma));
        for (std::size_t i = first; i <= last; ++i) {
            const double z = (static_cast<double>(i) - center) / sigma;
            trace.intensities[i] += height * std::exp(-0.5 * z * z);
        }
    }
    return trace;
}

const std::vector<Trace>& ThreeTraces() {
    static const std::vector<Trace> traces = {
        MakeTrace(50000.0, 900.0, 1, 1),  // TIC: every peak, summed noise
        MakeTrace(100.0, 0.2, 1, 2),      // BPI: every peak, a quiet floor
        MakeTrace(50.0, 30.0, 3, 3),      // one mass: a third of the peaks
    };
    return traces;
}

// Simulated LC runs of 1500 scans laid end to end up to 10^5 scans: the TIC and the mass trace of
// the runs, and the TIC of other seeds, with peaks 15 to 100 scans wide of every role. Dense runs
// (3000 scans, three quarters of the TIC inside peaks, chains and clusters sharing baselines)
// are the busiest shape a search meets.
std::vector<Trace> LcTracesEndToEnd(const hostkit::simulator::LcRunSettings& settings) {
    std::vector<Trace> made(3);
    for (std::uint64_t seed = 1; made[0].times.size() < kScans; ++seed) {
        const auto run = hostkit::simulator::SimulateLcRun(settings, seed);
        const auto other = hostkit::simulator::SimulateLcRun(settings, seed + 1000);
        const hostkit::simulator::SimulatedTrace* sources[] = {&run.tic, &run.mass, &other.tic};
        for (std::size_t k = 0; k < made.size(); ++k) {
            const double offset = made[k].times.empty() ? 0.0 : made[k].times.back() + 0.01;
            for (std::size_t i = 0; i < sources[k]->minutes.size(); ++i) {
                if (made[k].times.size() == kScans) {
                    break;
                }
                made[k].times.push_back(offset + sources[k]->minutes[i]);
                made[k].intensities.push_back(sources[k]->intensities[i]);
            }
        }
    }
    return made;
}

const std::vector<Trace>& ThreeLcTraces() {
    static const std::vector<Trace> traces = LcTracesEndToEnd({});
    return traces;
}

const std::vector<Trace>& ThreeDenseLcTraces() {
    static const std::vector<Trace> traces =
        LcTracesEndToEnd(hostkit::simulator::DenseLcRunSettings());
    return traces;
}

void IntegrateThreeTraces(benchmark::State& state, IntegrationParams params,
                          const std::vector<Trace>& traces = ThreeTraces()) {
    const std::vector<std::int32_t> scans = [] {
        std::vector<std::int32_t> numbers(kScans);
        for (std::size_t i = 0; i < kScans; ++i) {
            numbers[i] = static_cast<std::int32_t>(i + 1);
        }
        return numbers;
    }();
    std::size_t peaks = 0;
    for (auto _ : state) {
        peaks = 0;
        for (const Trace& trace : traces) {
            const auto search = FindPeaks(trace.times, trace.intensities, params);
            const auto records = ToPeakRecords(search.peaks, scans);
            peaks += records.size();
            benchmark::DoNotOptimize(records.data());
        }
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.counters["scans"] = static_cast<double>(3 * kScans);
}

void DefaultSet(benchmark::State& state) {
    IntegrateThreeTraces(state, DefaultParameters("bench"));
}

// The set shipped as ChrIntegrate.
void ShippedSetOnSyntheticTraces(benchmark::State& state) {
    IntegrateThreeTraces(state, hostkit::trelmo::testing::ShippedParameters());
}

void ShippedSetOnLcRuns(benchmark::State& state) {
    IntegrateThreeTraces(state, hostkit::trelmo::testing::ShippedParameters(), ThreeLcTraces());
}

void ShippedSetOnDenseLcRuns(benchmark::State& state) {
    IntegrateThreeTraces(state, hostkit::trelmo::testing::ShippedParameters(),
                         ThreeDenseLcTraces());
}

void MovingAverageWindowedNoise(benchmark::State& state) {
    IntegrationParams params = DefaultParameters("bench");
    params.smoothingMethod = hostkit::kTrelmoSmoothMovingAverage;
    params.smoothingWidth = 9;
    params.noiseWindow = 1000;
    IntegrateThreeTraces(state, params);
}

}  // namespace

BENCHMARK(DefaultSet)->Unit(benchmark::kMillisecond);
BENCHMARK(ShippedSetOnSyntheticTraces)->Unit(benchmark::kMillisecond);
BENCHMARK(ShippedSetOnLcRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(ShippedSetOnDenseLcRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(MovingAverageWindowedNoise)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
