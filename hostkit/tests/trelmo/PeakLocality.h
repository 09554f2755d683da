#pragma once

// Peaks of a whole trace held against the peaks of a part of it: every peak lying well inside
// the part, in either search, must be found by the other with the same top, height and area.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "PeakFinder.h"

namespace hostkit::trelmo::testing {

struct PlainTrace {
    std::vector<double> times;
    std::vector<double> values;
};

// The points of the trace from `from` to `to` minutes.
inline PlainTrace Cut(const PlainTrace& trace, double from, double to) {
    PlainTrace part;
    for (std::size_t i = 0; i < trace.times.size(); ++i) {
        if (trace.times[i] >= from && trace.times[i] <= to) {
            part.times.push_back(trace.times[i]);
            part.values.push_back(trace.values[i]);
        }
    }
    return part;
}

// How alike two searches must find a peak: the top within 1.5 scans, the height within 2 %, the
// area within 5 %.
inline constexpr double kTopScans = 1.5;
inline constexpr double kHeightShare = 0.02;
inline constexpr double kAreaShare = 0.05;

struct LocalityCount {
    std::size_t compared = 0;
    std::size_t agreeing = 0;
    std::vector<std::string> differences;  // one line per peak that does not agree

    void Add(const LocalityCount& other) {
        compared += other.compared;
        agreeing += other.agreeing;
        differences.insert(differences.end(), other.differences.begin(), other.differences.end());
    }
    [[nodiscard]] double Share() const {
        return compared == 0 ? 1.0 : static_cast<double>(agreeing) / static_cast<double>(compared);
    }
};

// The mean scan interval of the trace around a time, in minutes.
inline double ScanIntervalAt(std::span<const double> times, double t) {
    const auto at =
        static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
    const std::size_t from = at > 3 ? at - 3 : 0;
    const std::size_t to = std::min(times.size() - 1, at + 3);
    return to > from ? (times[to] - times[from]) / static_cast<double>(to - from) : 1.0;
}

inline std::string Describe(const char* what, const FoundPeak& peak) {
    char line[240];
    std::snprintf(line, sizeof line,
                  "%s peak at %.3f min (height %.6g, area %.6g, %.3f to %.3f min, baseline %.6g to "
                  "%.6g, noise %.4g)",
                  what, peak.top, peak.height, peak.area, peak.startTime, peak.endTime,
                  peak.baselineAtStart, peak.baselineAtEnd, peak.noise);
    return line;
}

// The peaks of `found` inside [from, to] matched in `other`: each compared once.
inline LocalityCount MatchInside(std::span<const double> times, std::span<const FoundPeak> found,
                                 std::span<const FoundPeak> other, double from, double to,
                                 const char* what, bool countMatches) {
    LocalityCount count;
    for (const FoundPeak& peak : found) {
        if (peak.top < from || peak.top > to) {
            continue;
        }
        const double window = kTopScans * ScanIntervalAt(times, peak.top);
        const FoundPeak* nearest = nullptr;
        for (const FoundPeak& candidate : other) {
            if (nearest == nullptr ||
                std::abs(candidate.top - peak.top) < std::abs(nearest->top - peak.top)) {
                nearest = &candidate;
            }
        }
        const bool matched = nearest != nullptr && std::abs(nearest->top - peak.top) <= window;
        if (matched && !countMatches) {
            continue;  // compared from the other side
        }
        ++count.compared;
        if (matched && std::abs(nearest->height / peak.height - 1.0) <= kHeightShare &&
            std::abs(nearest->area / peak.area - 1.0) <= kAreaShare) {
            ++count.agreeing;
        } else if (matched) {
            count.differences.push_back(Describe(what, peak) +
                                        " differs: " + Describe("", *nearest));
        } else {
            count.differences.push_back(Describe(what, peak) + " has no counterpart");
        }
    }
    return count;
}

// The whole trace's peaks against those of its part, over the part's times less `margin`
// minutes at either end.
inline LocalityCount ComparePart(std::span<const double> times, std::span<const FoundPeak> whole,
                                 std::span<const double> partTimes, std::span<const FoundPeak> part,
                                 double margin) {
    const double from = partTimes.front() + margin;
    const double to = partTimes.back() - margin;
    LocalityCount count = MatchInside(times, part, whole, from, to, "part's", true);
    count.Add(MatchInside(times, whole, part, from, to, "whole run's", false));
    return count;
}

}  // namespace hostkit::trelmo::testing
