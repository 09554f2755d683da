#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "report/FormatNumber.h"

namespace {

// Values shaped like a spectrum: intensities and masses from 1e-3 to 1e7, both signs, a few
// exact halves; the same list for every benchmark.
const std::vector<float>& Values() {
    static const std::vector<float> values = [] {
        std::mt19937_64 engine(42);
        std::vector<float> result(4096);
        for (float& value : result) {
            const auto mantissa = static_cast<float>((engine() & 0x7FFFFF) | 0x800000);
            const int exponent = static_cast<int>(engine() % 34) - 10 - 23;
            value = std::ldexp(mantissa, exponent);
            if (engine() % 16 == 0) {
                value = std::ldexp(static_cast<float>(engine() % 4096), -5);
            }
            if (engine() % 2 == 0) {
                value = -value;
            }
        }
        return result;
    }();
    return values;
}

void PrintfFourDecimals(benchmark::State& state) {
    std::array<char, 64> buffer{};
    for (auto _ : state) {
        for (const float value : Values()) {
            const int length =
                std::snprintf(buffer.data(), buffer.size(), "%.4f", static_cast<double>(value));
            benchmark::DoNotOptimize(length);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Values().size()));
}
BENCHMARK(PrintfFourDecimals);

// The pattern is a constant at the call, as it is in the exports, so the same inline code runs.
template <const char* kPatternText>
void AppendNumberWith(benchmark::State& state) {
    constexpr auto kPattern = msexport::NumberPattern::FromText(kPatternText);
    const msexport::DecimalMark mark;
    std::array<char, msexport::kMaxNumberLength> buffer{};
    for (auto _ : state) {
        for (const float value : Values()) {
            char* end = msexport::AppendNumber(buffer.data(), value, kPattern, mark);
            benchmark::DoNotOptimize(end);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Values().size()));
}

constexpr char kFourDecimals[] = "######0.0000";
constexpr char kThreeDecimalsPadded[] = "000.000";
BENCHMARK(AppendNumberWith<kFourDecimals>)->Name("AppendNumberFourDecimals");
BENCHMARK(AppendNumberWith<kThreeDecimalsPadded>)->Name("AppendNumberThreeDecimalsPadded");

}  // namespace

BENCHMARK_MAIN();
