/*
 * Remembers the results of MeasurePeak for one trace. Entries lie in a deque and refer to each
 * other by index: the map leads from an apex to its newest entry, and `older` links lead on to the
 * earlier ones. Measure walks that chain for an entry of the same span and baseline, measures only
 * where none fits or the noise chooses differently, and rebuilds the full peak from the compact
 * entry.
 */
#include "MeasurementCache.h"

#include <bit>
#include <limits>

namespace hostkit::trelmo {
namespace {

// Bit for bit: a baseline through -0 and one through +0 may give zeros of either sign.
bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

// Positions beyond 32 bits (a trace no acquisition has) are measured, not kept.
bool MeasurementCache::Holds(const PeakSpan& span) {
    // Checked before EntryOf narrows the positions: cut to 32 bits, 2^32 + 5 would become 5 and
    // match another span's entry.
    constexpr std::size_t kMost = std::numeric_limits<std::uint32_t>::max();
    return span.apex <= kMost && span.start <= kMost && span.end <= kMost &&
           span.startAnchor <= kMost && span.endAnchor <= kMost && span.topScans <= kMost;
}

// Fills only what identifies an entry; the measured values and the link are set afterwards. The
// order within both arrays must match the one Keeps compares.
MeasurementCache::Entry MeasurementCache::EntryOf(const PeakSpan& span,
                                                  const BaselineLine& baseline) {
    Entry entry;
    entry.baseline = {baseline.startTime, baseline.startValue, baseline.endTime, baseline.endValue,
                      baseline.slope};
    entry.bounds = {static_cast<std::uint32_t>(span.start), static_cast<std::uint32_t>(span.end),
                    static_cast<std::uint32_t>(span.startAnchor),
                    static_cast<std::uint32_t>(span.endAnchor),
                    static_cast<std::uint32_t>(span.topScans)};
    entry.sharedBaseline = baseline.shared;
    return entry;
}

// The apex needs no comparison, since Measure only passes entries from that apex's own chain.
bool MeasurementCache::Keeps(const Entry& entry, const PeakSpan& span,
                             const BaselineLine& baseline) {
    const std::array<std::uint32_t, 5>& bounds = entry.bounds;
    const std::array<double, 5>& line = entry.baseline;
    return bounds[0] == span.start && bounds[1] == span.end && bounds[2] == span.startAnchor &&
           bounds[3] == span.endAnchor && bounds[4] == span.topScans &&
           entry.sharedBaseline == baseline.shared && Same(line[0], baseline.startTime) &&
           Same(line[1], baseline.startValue) && Same(line[2], baseline.endTime) &&
           Same(line[3], baseline.endValue) && Same(line[4], baseline.slope);
}

void MeasurementCache::Keep(Entry& entry, const Measurement& measurement) {
    const FoundPeak& peak = measurement.peak;
    // Positional, so the order must follow the declaration of Measured; two swapped doubles would
    // still compile.
    entry.measured = {peak.top,
                      peak.apexIntensity,
                      peak.height,
                      peak.baselineAtApex,
                      peak.baselineAtStart,
                      peak.baselineAtEnd,
                      peak.halfHeightStart,
                      peak.halfHeightEnd,
                      peak.leadingHalfWidthScans,
                      peak.trailingHalfWidthScans,
                      peak.rawWidthScans};
    entry.noHalfHeightStart = peak.noHalfHeightStart;
    entry.noHalfHeightEnd = peak.noHalfHeightEnd;
    entry.choices = measurement.choices;
}

FoundPeak MeasurementCache::PeakOf(const Entry& entry, const PeakSpan& span,
                                   const BaselineLine& baseline, double noise) const {
    const Measured& measured = entry.measured;
    // This comes first, with the current noise; the stored values are then laid over it.
    FoundPeak peak = PeakOfSpan(trace_, span, baseline, noise);
    peak.top = measured.top;
    peak.apexIntensity = measured.apexIntensity;
    peak.height = measured.height;
    peak.baselineAtApex = measured.baselineAtApex;
    peak.baselineAtStart = measured.baselineAtStart;
    peak.baselineAtEnd = measured.baselineAtEnd;
    peak.halfHeightStart = measured.halfHeightStart;
    peak.halfHeightEnd = measured.halfHeightEnd;
    peak.leadingHalfWidthScans = measured.leadingHalfWidthScans;
    peak.trailingHalfWidthScans = measured.trailingHalfWidthScans;
    peak.rawWidthScans = measured.rawWidthScans;
    peak.noHalfHeightStart = entry.noHalfHeightStart;
    peak.noHalfHeightEnd = entry.noHalfHeightEnd;
    return peak;
}

FoundPeak MeasurementCache::Measure(const PeakSpan& span, const BaselineLine& baseline,
                                    double noise) {
    if (!Holds(span)) {
        return MeasurePeak(trace_, span, baseline, noise).peak;
    }
    const auto newest = newestByApex_.find(span.apex);
    const std::uint32_t first = newest != newestByApex_.end() ? newest->second : kNone;
    for (std::uint32_t at = first; at != kNone; at = entries_[at].older) {
        Entry& entry = entries_[at];
        if (Keeps(entry, span, baseline)) {
            // Measured again in place: the entry keeps its key and its link, and nothing is added,
            // so this also happens after StopKeeping.
            if (!entry.choices.SameFor(noise)) {
                Keep(entry, MeasurePeak(trace_, span, baseline, noise));
            }
            return PeakOf(entry, span, baseline, noise);
        }
    }
    const Measurement measurement = MeasurePeak(trace_, span, baseline, noise);
    // The size limit keeps every index below kNone, which marks the end of a chain.
    if (!keeping_ || entries_.size() >= kNone) {
        return measurement.peak;
    }
    Entry key = EntryOf(span, baseline);
    Keep(key, measurement);
    // The new entry goes to the front of the chain. If entry 4 was the apex's only one and this
    // becomes entry 9, the map then gives 9, whose link gives 4, whose link is kNone.
    key.older = first;
    entries_.push_back(key);
    newestByApex_[span.apex] = static_cast<std::uint32_t>(entries_.size() - 1);
    return measurement.peak;
}

}  // namespace hostkit::trelmo
