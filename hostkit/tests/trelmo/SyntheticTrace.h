#pragma once

// Traces made from a known model: peaks of known shape on a straight baseline, optionally with
// reproducible white noise, and the tops, heights and areas the model says they have.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace hostkit::trelmo::testing {

// A Gaussian when both sigmas are equal; a tailing peak when the trailing one is wider.
struct ModelPeak {
    double center = 0.0;  // minutes
    double height = 0.0;
    double leadingSigma = 0.0;  // minutes
    double trailingSigma = 0.0;
};

struct TraceModel {
    std::size_t scans = 0;
    double firstTime = 0.0;  // minutes
    double interval = 0.01;  // minutes between scans
    double baselineOffset = 0.0;
    double baselineSlope = 0.0;  // intensity per minute
    double noise = 0.0;          // standard deviation of the added white noise
    std::uint32_t seed = 1;
    std::vector<ModelPeak> peaks;

    [[nodiscard]] double Baseline(double t) const { return baselineOffset + baselineSlope * t; }

    [[nodiscard]] double Signal(double t) const {
        double sum = 0.0;
        for (const ModelPeak& p : peaks) {
            const double sigma = t < p.center ? p.leadingSigma : p.trailingSigma;
            const double z = (t - p.center) / sigma;
            sum += p.height * std::exp(-0.5 * z * z);
        }
        return sum;
    }

    [[nodiscard]] double TimeOf(std::size_t i) const {
        return firstTime + interval * static_cast<double>(i);
    }
};

struct SampledTrace {
    std::vector<double> times;
    std::vector<double> intensities;
};

// Box-Muller over the standard engine, so the noise is the same with every standard library.
inline SampledTrace Sample(const TraceModel& model) {
    std::mt19937 engine(model.seed);
    const auto uniform = [&engine] { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; };
    SampledTrace trace;
    for (std::size_t i = 0; i < model.scans; ++i) {
        const double t = model.TimeOf(i);
        double value = model.Baseline(t) + model.Signal(t);
        if (model.noise > 0.0) {
            value += model.noise * std::sqrt(-2.0 * std::log(uniform())) *
                     std::cos(2.0 * std::numbers::pi * uniform());
        }
        trace.times.push_back(t);
        trace.intensities.push_back(value);
    }
    return trace;
}

struct ExpectedPeak {
    double top = 0.0;
    double height = 0.0;
    double area = 0.0;  // intensity x seconds
};

// What the model says about each of its peaks, in order: the top and height of the model's local
// maximum near each centre (neighbours shift it), and the area above the true baseline between
// the valleys that separate neighbouring peaks (the trace's ends outside). Found on a grid 1000
// times finer than the scans.
inline std::vector<ExpectedPeak> ExpectedPeaks(const TraceModel& model) {
    const double step = model.interval / 1000.0;
    const double first = model.TimeOf(0);
    const double last = model.TimeOf(model.scans - 1);
    const auto above = [&model](double t) { return model.Signal(t); };
    std::vector<ExpectedPeak> expected;
    std::vector<double> tops;
    for (const ModelPeak& p : model.peaks) {
        double t = p.center;
        while (above(t + step) > above(t)) {
            t += step;
        }
        while (above(t - step) > above(t)) {
            t -= step;
        }
        tops.push_back(t);
        expected.push_back({t, above(t), 0.0});
    }
    std::vector<double> splits{first};
    for (std::size_t k = 0; k + 1 < tops.size(); ++k) {
        double valley = tops[k];
        for (double t = tops[k]; t < tops[k + 1]; t += step) {
            if (above(t) < above(valley)) {
                valley = t;
            }
        }
        splits.push_back(valley);
    }
    splits.push_back(last);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        double area = 0.0;
        for (double t = splits[k]; t < splits[k + 1]; t += step) {
            area += above(t + step / 2) * step;
        }
        expected[k].area = area * 60.0;
    }
    return expected;
}

}  // namespace hostkit::trelmo::testing
