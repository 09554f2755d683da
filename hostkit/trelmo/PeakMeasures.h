#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "FoundPeak.h"
#include "PeakBaseline.h"
#include "PeakBounds.h"

namespace hostkit::trelmo {

// The trace a search works on: times in minutes, the raw intensities and their smoothed copy.
struct TraceView {
    std::span<const double> times;
    std::span<const double> raw;
    std::span<const double> smoothed;
};

// The fits of a top in which the noise chose between the parabola and the cubic, with what the
// cubic gained: everything else a measurement holds follows from the trace, the span and the
// baseline, so a measurement stands for another noise that makes each of these choices alike.
class NoiseChoices {
  public:
    void Record(double gain, bool skewed);
    [[nodiscard]] bool SameFor(double noise) const;

  private:
    static constexpr std::size_t kMostFits = 4;  // the top's fit is centred again at most so often
    std::array<double, kMostFits> gains_{};
    std::array<bool, kMostFits> skewed_{};
    std::uint8_t count_ = 0;  // narrow: the measurement cache holds thousands of these
};

struct Measurement {
    FoundPeak peak;
    NoiseChoices choices;
};

// Top, height and half-height crossings of one bounded peak over its baseline. The top and
// the apex intensity are the vertex of a least-squares parabola through the raw points over the
// top of the peak (the span's top scans either side of the vertex): on a peak tens of scans wide
// the signal changes by a fraction of a percent from one scan to the next, so three points would
// follow the noise, while the fit averages it out, and smoothing would pull a skewed top towards
// its tail. The height is the apex intensity minus the baseline at the top. The
// half-height crossings are interpolated on the smoothed trace minus the baseline, where noise
// cannot cut them short; the width at half height of the raw trace (which a smoothing widens)
// tells an elution from a spike of a scan or two.
// `noise` is the deviation of one scan there, which decides whether the top is skewed enough
// for a cubic.
// The area is left to PeakArea: of the peaks measured over the rounds and both searches, only those
// the last round keeps need it.
Measurement MeasurePeak(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
                        double noise);

// What a measurement of the span takes from the span, the trace, the baseline and the noise
// alone: its positions, the times there, the noise and whether the baseline is shared; the rest
// is left at zero.
FoundPeak PeakOfSpan(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
                     double noise);

// The trapezoid sum of raw intensity minus baseline from the span's start to its end, in
// intensity x seconds.
double PeakArea(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline);

}  // namespace hostkit::trelmo
