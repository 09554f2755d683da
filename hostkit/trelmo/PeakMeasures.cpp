#include "PeakMeasures.h"

#include <algorithm>

namespace hostkit::trelmo {
namespace {

constexpr double kSecondsPerMinute = 60.0;

struct Vertex {
    double time = 0.0;
    double value = 0.0;
};

// Fits v = v1 + b u + a u^2 with u = t - t1 through the three points; a flat or upward parabola has
// no vertex worth taking, and the middle point stands.
Vertex ParabolaVertex(double t0, double v0, double t1, double v1, double t2, double v2) {
    const double u0 = t0 - t1;
    const double u2 = t2 - t1;
    if (!(u0 < 0.0 && u2 > 0.0)) {
        return {t1, v1};
    }
    const double a = ((v2 - v1) / u2 - (v0 - v1) / u0) / (u2 - u0);
    if (!(a < 0.0)) {
        return {t1, v1};
    }
    const double b = (v0 - v1) / u0 - a * u0;
    const double u = std::clamp(-b / (2.0 * a), u0, u2);
    return {t1 + u, v1 + b * u + a * u * u};
}

Vertex VertexNear(std::span<const double> y, std::span<const double> times, std::size_t i) {
    return ParabolaVertex(times[i - 1], y[i - 1], times[i], y[i], times[i + 1], y[i + 1]);
}

double AreaSeconds(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline) {
    double area = 0.0;
    double before = trace.raw[span.start] - baseline.At(trace.times[span.start]);
    for (std::size_t i = span.start; i < span.end; ++i) {
        const double after = trace.raw[i + 1] - baseline.At(trace.times[i + 1]);
        area += 0.5 * (before + after) * (trace.times[i + 1] - trace.times[i]);
        before = after;
    }
    return area * kSecondsPerMinute;
}

// The highest raw point near the smoothed apex, never the trace's first or last scan, so that it
// has a neighbour on both sides.
std::size_t HighestRawPoint(const TraceView& trace, const PeakSpan& span) {
    const std::size_t last = trace.raw.size() - 2;
    const std::size_t from = std::max<std::size_t>(
        {1, span.start, span.apex > trace.apexReach ? span.apex - trace.apexReach : 0});
    const std::size_t to = std::min({last, span.end, span.apex + trace.apexReach});
    std::size_t highest = span.apex;
    for (std::size_t i = from; i <= to; ++i) {
        if (trace.raw[i] > trace.raw[highest]) {
            highest = i;
        }
    }
    return highest;
}

struct Crossing {
    double time = 0.0;
    double index = 0.0;  // fractional scan index
    bool found = false;
};

// Walks from the apex by `step` to the first scan at or below the level above the baseline.
Crossing HalfHeightCrossing(const TraceView& trace, const PeakSpan& span,
                            const BaselineLine& baseline, double level, int step) {
    const auto above = [&](std::size_t i) {
        return trace.smoothed[i] - baseline.At(trace.times[i]);
    };
    const std::size_t bound = step > 0 ? span.end : span.start;
    std::size_t inner = span.apex;
    while (inner != bound) {
        const std::size_t outer = step > 0 ? inner + 1 : inner - 1;
        const double innerAbove = above(inner);
        const double outerAbove = above(outer);
        if (outerAbove <= level) {
            const double fraction =
                innerAbove > outerAbove ? (innerAbove - level) / (innerAbove - outerAbove) : 0.0;
            return {trace.times[inner] + fraction * (trace.times[outer] - trace.times[inner]),
                    static_cast<double>(inner) + fraction * step, true};
        }
        inner = outer;
    }
    return {trace.times[bound], static_cast<double>(bound), false};
}

}  // namespace

FoundPeak MeasurePeak(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline) {
    FoundPeak peak;
    peak.apex = span.apex;
    peak.start = span.start;
    peak.end = span.end;
    peak.startTime = trace.times[span.start];
    peak.endTime = trace.times[span.end];
    const Vertex vertex = VertexNear(trace.raw, trace.times, HighestRawPoint(trace, span));
    peak.top = vertex.time;
    peak.apexIntensity = trace.heightsFromSmoothed
                             ? VertexNear(trace.smoothed, trace.times, span.apex).value
                             : vertex.value;
    peak.baselineAtApex = baseline.At(vertex.time);
    peak.baselineAtStart = baseline.At(peak.startTime);
    peak.baselineAtEnd = baseline.At(peak.endTime);
    peak.height = peak.apexIntensity - peak.baselineAtApex;
    peak.area = AreaSeconds(trace, span, baseline);
    peak.sharedBaseline = baseline.shared;
    const Crossing left = HalfHeightCrossing(trace, span, baseline, peak.height / 2.0, -1);
    const Crossing right = HalfHeightCrossing(trace, span, baseline, peak.height / 2.0, +1);
    peak.halfHeightStart = left.time;
    peak.halfHeightEnd = right.time;
    peak.leadingHalfWidthScans = static_cast<double>(span.apex) - left.index;
    peak.trailingHalfWidthScans = right.index - static_cast<double>(span.apex);
    peak.noHalfHeightStart = !left.found;
    peak.noHalfHeightEnd = !right.found;
    return peak;
}

}  // namespace hostkit::trelmo
