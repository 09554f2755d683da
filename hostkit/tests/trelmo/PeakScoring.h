#pragma once

// Found peaks held against the peaks a simulated run put in: which were found, which reported
// peaks are not there, and how far apex, height and area are off.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "FoundPeak.h"
#include "LcRun.h"

namespace hostkit::trelmo::testing {

using simulator::FractionalScan;
using simulator::PeakRole;
using simulator::SimulatedTrace;
using simulator::TruePeak;

// A peak must be found from this many noise deviations on; a reported one that is not there
// counts from the same height.
inline constexpr double kMustFindRatio = 10.0;

struct PeakOutcome {
    TruePeak truth;
    bool required = false;  // at least kMustFindRatio noise deviations tall
    bool found = false;
    double apexErrorScans = 0.0;  // signed
    double heightError = 0.0;     // relative, signed
    double areaError = 0.0;       // of the area as a ratio to the trace's largest peak
};

struct TraceScore {
    std::vector<PeakOutcome> peaks;
    std::vector<PeakRole> spuriousNear;  // role of the put-in peak nearest each spurious one
};

// How far a found top may lie from the apex put in and still be that peak.
inline double MatchWindowScans(const TruePeak& peak) {
    return std::max(3.0, 0.25 * peak.fwhmScans);
}

inline TraceScore Score(const SimulatedTrace& trace, std::span<const FoundPeak> found) {
    std::vector<double> foundScans;
    for (const FoundPeak& peak : found) {
        foundScans.push_back(FractionalScan(trace.minutes, peak.top));
    }
    // Nearest pairs first, each peak used once.
    struct Pairing {
        double distance;
        std::size_t truth;
        std::size_t found;
    };
    std::vector<Pairing> pairings;
    for (std::size_t t = 0; t < trace.peaks.size(); ++t) {
        for (std::size_t f = 0; f < found.size(); ++f) {
            const double distance = std::abs(foundScans[f] - trace.peaks[t].apexScan);
            if (distance <= MatchWindowScans(trace.peaks[t])) {
                pairings.push_back({distance, t, f});
            }
        }
    }
    std::sort(pairings.begin(), pairings.end(),
              [](const Pairing& a, const Pairing& b) { return a.distance < b.distance; });
    std::vector<std::size_t> foundFor(trace.peaks.size(), found.size());
    std::vector<bool> used(found.size(), false);
    for (const Pairing& p : pairings) {
        if (foundFor[p.truth] == found.size() && !used[p.found]) {
            foundFor[p.truth] = p.found;
            used[p.found] = true;
        }
    }

    std::size_t largest = 0;
    for (std::size_t t = 0; t < trace.peaks.size(); ++t) {
        if (trace.peaks[t].areaSeconds > trace.peaks[largest].areaSeconds) {
            largest = t;
        }
    }
    const bool largestFound = !trace.peaks.empty() && foundFor[largest] < found.size();
    TraceScore score;
    for (std::size_t t = 0; t < trace.peaks.size(); ++t) {
        PeakOutcome outcome;
        outcome.truth = trace.peaks[t];
        outcome.required = outcome.truth.height >= kMustFindRatio * outcome.truth.noise;
        outcome.found = foundFor[t] < found.size();
        if (outcome.found) {
            const FoundPeak& peak = found[foundFor[t]];
            outcome.apexErrorScans = foundScans[foundFor[t]] - outcome.truth.apexScan;
            outcome.heightError = peak.height / outcome.truth.height - 1.0;
            outcome.areaError =
                largestFound
                    ? (peak.area / found[foundFor[largest]].area) /
                              (outcome.truth.areaSeconds / trace.peaks[largest].areaSeconds) -
                          1.0
                    : std::numeric_limits<double>::infinity();
        }
        score.peaks.push_back(outcome);
    }
    for (std::size_t f = 0; f < found.size(); ++f) {
        const auto scan = static_cast<std::size_t>(std::lround(foundScans[f]));
        if (used[f] || found[f].height < kMustFindRatio * trace.baselineNoise[scan]) {
            continue;
        }
        std::size_t nearest = 0;
        for (std::size_t t = 1; t < trace.peaks.size(); ++t) {
            if (std::abs(trace.peaks[t].apexScan - foundScans[f]) <
                std::abs(trace.peaks[nearest].apexScan - foundScans[f])) {
                nearest = t;
            }
        }
        score.spuriousNear.push_back(trace.peaks.empty() ? PeakRole::Tall
                                                         : trace.peaks[nearest].role);
    }
    return score;
}

inline double MedianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    return 0.5 * (*middle + *std::max_element(values.begin(), middle));
}

// The four criteria over a set of outcomes: every required peak found, no spurious peak,
// medians of the absolute errors of the required peaks found.
struct Criteria {
    std::size_t required = 0;
    std::size_t missed = 0;
    std::size_t spurious = 0;
    double apexErrorScans = 0.0;
    double heightError = 0.0;
    double areaError = 0.0;

    [[nodiscard]] bool Hold(double apexLimit = 0.5, double errorLimit = 0.05) const {
        return missed == 0 && spurious == 0 && apexErrorScans <= apexLimit &&
               heightError <= errorLimit && areaError <= errorLimit;
    }
};

inline Criteria Judge(std::span<const PeakOutcome> outcomes, std::size_t spurious) {
    Criteria criteria;
    criteria.spurious = spurious;
    std::vector<double> apex;
    std::vector<double> height;
    std::vector<double> area;
    for (const PeakOutcome& o : outcomes) {
        if (!o.required) {
            continue;
        }
        ++criteria.required;
        if (!o.found) {
            ++criteria.missed;
            continue;
        }
        apex.push_back(std::abs(o.apexErrorScans));
        height.push_back(std::abs(o.heightError));
        area.push_back(std::abs(o.areaError));
    }
    criteria.apexErrorScans = MedianOf(apex);
    criteria.heightError = MedianOf(height);
    criteria.areaError = MedianOf(area);
    return criteria;
}

}  // namespace hostkit::trelmo::testing
