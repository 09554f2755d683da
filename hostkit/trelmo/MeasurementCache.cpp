#include "MeasurementCache.h"

#include <bit>
#include <cstdint>

namespace hostkit::trelmo {
namespace {

// Bit for bit: a baseline through -0 and one through +0 may give zeros of either sign.
bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool Same(const PeakSpan& a, const PeakSpan& b) {
    return a.apex == b.apex && a.start == b.start && a.end == b.end &&
           a.startAnchor == b.startAnchor && a.endAnchor == b.endAnchor && a.topScans == b.topScans;
}

bool Same(const BaselineLine& a, const BaselineLine& b) {
    return Same(a.startTime, b.startTime) && Same(a.startValue, b.startValue) &&
           Same(a.endTime, b.endTime) && Same(a.endValue, b.endValue) && Same(a.slope, b.slope) &&
           a.shared == b.shared;
}

}  // namespace

FoundPeak MeasurementCache::Measure(const PeakSpan& span, const BaselineLine& baseline,
                                    double noise) {
    std::vector<Entry>& entries = byApex_[span.apex];
    for (Entry& entry : entries) {
        if (Same(entry.span, span) && Same(entry.baseline, baseline)) {
            if (!entry.measurement.choices.SameFor(noise)) {
                entry.measurement = MeasurePeak(trace_, span, baseline, noise);
            }
            FoundPeak peak = entry.measurement.peak;
            peak.noise = noise;
            return peak;
        }
    }
    entries.push_back({span, baseline, MeasurePeak(trace_, span, baseline, noise)});
    return entries.back().measurement.peak;
}

}  // namespace hostkit::trelmo
