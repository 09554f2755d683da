#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "PeakBaseline.h"
#include "PeakBounds.h"
#include "PeakMeasures.h"

namespace hostkit::trelmo {

// The measurements of one trace's peaks, kept over the rounds and both searches. Most spans and
// baselines come back unchanged from one round to the next, and from the first search to the
// second (a peak far from any dropped or added apex keeps its neighbours and its bounds), while
// measuring is most of a search's work. The noise only chooses between the top's two fits: a kept
// measurement stands where the new noise chooses alike, and is taken again where it does not.
class MeasurementCache {
  public:
    explicit MeasurementCache(const TraceView& trace) : trace_(trace) {}

    // The same as MeasurePeak(trace, span, baseline, noise).
    FoundPeak Measure(const PeakSpan& span, const BaselineLine& baseline, double noise);

  private:
    struct Entry {
        PeakSpan span;
        BaselineLine baseline;
        Measurement measurement;
    };

    const TraceView& trace_;
    std::unordered_map<std::size_t, std::vector<Entry>> byApex_;
};

}  // namespace hostkit::trelmo
