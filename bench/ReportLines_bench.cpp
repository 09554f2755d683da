#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "export/ExportSpectra.h"
#include "report/ReportFile.h"

namespace {

constexpr std::size_t kPoints = 1 << 16;

// A spectrum as the spectrum file gets it: masses from 100 upwards in small steps, intensities
// spread over six decades.
struct Spectrum {
    std::vector<float> masses;
    std::vector<float> intensities;
};

const Spectrum& SpectrumShaped() {
    static const Spectrum spectrum = [] {
        std::mt19937_64 engine(7);
        std::uniform_real_distribution<float> step(0.0F, 0.03F);
        std::uniform_real_distribution<float> decades(0.0F, 6.0F);
        Spectrum result;
        float mass = 100.0F;
        for (std::size_t i = 0; i < kPoints; ++i) {
            mass += step(engine);
            result.masses.push_back(mass);
            result.intensities.push_back(std::pow(10.0F, decades(engine)));
        }
        return result;
    }();
    return spectrum;
}

// The point lines of the spectrum file into the null device: the line assembly and the number
// patterns, without a disk.
void PointLines(benchmark::State& state) {
    const Spectrum& spectrum = SpectrumShaped();
    msexport::ReportFile file("/dev/null");
    for (auto _ : state) {
        msexport::WritePointLines(file, spectrum.masses.data(), spectrum.intensities.data(),
                                  kPoints, msexport::DecimalMark());
    }
    file.Close();
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kPoints));
}
BENCHMARK(PointLines);

}  // namespace

BENCHMARK_MAIN();
