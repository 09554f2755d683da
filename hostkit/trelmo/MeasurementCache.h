#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "PeakBaseline.h"
#include "PeakBounds.h"
#include "PeakMeasures.h"

namespace hostkit::trelmo {

// The measurements of one trace's peaks, kept over the rounds and both searches. Most spans and
// baselines come back unchanged from one round to the next, and from the first search to the
// second (a peak far from any dropped or added apex keeps its neighbours and its bounds), while
// measuring is most of a search's work. The noise only chooses between the top's two fits: a kept
// measurement stands where the new noise chooses alike, and is taken again where it does not.
//
// A busy trace has several measurements for each of its peaks (a few per round, and few are asked
// for again), all kept to the end of the second search, so each is held in as few bytes as keep it
// exact: what follows from the span, the baseline and the noise is not stored but filled in again.
class MeasurementCache {
  public:
    explicit MeasurementCache(const TraceView& trace) : trace_(trace) {}

    // The same as MeasurePeak(trace, span, baseline, noise).
    FoundPeak Measure(const PeakSpan& span, const BaselineLine& baseline, double noise);

    // From now on a measurement not kept already is taken and handed back, not kept. The second
    // search asks again for many of the first one's measurements but hardly ever for one of its
    // own (52 of about 3000 on a long real acquisition), and those are half of all it takes.
    void StopKeeping() { keeping_ = false; }

  private:
    // The values of a FoundPeak that MeasurePeak computes, as it computed them.
    struct Measured {
        double top = 0.0;
        double apexIntensity = 0.0;
        double height = 0.0;
        double baselineAtApex = 0.0;
        double baselineAtStart = 0.0;
        double baselineAtEnd = 0.0;
        double halfHeightStart = 0.0;
        double halfHeightEnd = 0.0;
        double leadingHalfWidthScans = 0.0;
        double trailingHalfWidthScans = 0.0;
        double rawWidthScans = 0.0;
    };

    struct Entry {
        std::array<double, 5> baseline{};       // start time and value, end time and value, slope
        std::array<std::uint32_t, 5> bounds{};  // start, end, their anchors, the top's scans
        std::uint32_t older = 0;                // the entry of the same apex before it, or kNone
        bool sharedBaseline = false;
        bool noHalfHeightStart = false;
        bool noHalfHeightEnd = false;
        Measured measured;
        NoiseChoices choices;
    };

    static constexpr std::uint32_t kNone = 0xFFFFFFFFU;

    static bool Holds(const PeakSpan& span);
    static Entry EntryOf(const PeakSpan& span, const BaselineLine& baseline);
    // Whether the entry is of this span and baseline (the apex aside), bit for bit.
    static bool Keeps(const Entry& entry, const PeakSpan& span, const BaselineLine& baseline);
    static void Keep(Entry& entry, const Measurement& measurement);
    FoundPeak PeakOf(const Entry& entry, const PeakSpan& span, const BaselineLine& baseline,
                     double noise) const;

    const TraceView& trace_;
    bool keeping_ = true;
    std::deque<Entry> entries_;  // grows without moving or copying what it holds
    std::unordered_map<std::size_t, std::uint32_t> newestByApex_;
};

}  // namespace hostkit::trelmo
