/*
 * Lays one baseline under each peak span. Spans are taken in order as runs: with the shared split
 * a run goes on while the next span starts on the scan where the last one ends, otherwise it is a
 * single span. The run's outer bounds become anchors, and the line between them is adjusted to the
 * baseline method.
 */
#include "PeakBaseline.h"

#include <algorithm>

namespace hostkit::trelmo {
namespace {

double MeanAround(std::span<const double> y, std::size_t at, std::size_t halfWindow) {
    // The window is clipped at the trace's ends and the sum divided by what is left: at 2 with a
    // half window of 5, a long trace gives scans 0 to 7, eight values. An empty y would make
    // size() - 1 wrap.
    const std::size_t from = at > halfWindow ? at - halfWindow : 0;
    const std::size_t to = std::min(y.size() - 1, at + halfWindow);
    double sum = 0.0;
    for (std::size_t i = from; i <= to; ++i) {
        sum += y[i];
    }
    return sum / static_cast<double>(to - from + 1);
}

struct Anchor {
    std::size_t scan;
    double value;
};

BaselineLine LineBetween(std::span<const double> times, Anchor start, Anchor end,
                         TrelmoBaseline method) {
    BaselineLine line{times[start.scan], start.value, times[end.scan], end.value, 0.0, false};
    if (method == kTrelmoBaselineFlatMin) {
        line.startValue = line.endValue = std::min(line.startValue, line.endValue);
    } else if (method == kTrelmoBaselineZero) {
        line.startValue = line.endValue = 0.0;
    }
    if (line.endTime > line.startTime) {
        line.slope = (line.endValue - line.startValue) / (line.endTime - line.startTime);
    }
    return line;
}

}  // namespace

std::vector<BaselineLine> DrawBaselines(std::span<const double> times, std::span<const double> raw,
                                        std::span<const double> smoothed,
                                        std::span<const PeakSpan> spans, TrelmoSplit split,
                                        TrelmoBaseline method) {
    std::vector<BaselineLine> lines;
    lines.reserve(spans.size());
    for (std::size_t first = 0; first < spans.size();) {
        std::size_t last = first;
        if (split == kTrelmoSplitShared) {
            while (last + 1 < spans.size() && spans[last].end == spans[last + 1].start) {
                ++last;
            }
        }
        const PeakSpan& head = spans[first];
        const PeakSpan& tail = spans[last];
        // True only without the shared split, since a shared run has already taken in the
        // neighbours it touches.
        const bool startsAtValley = first > 0 && spans[first - 1].end == head.start;
        const bool endsAtValley = last + 1 < spans.size() && spans[last + 1].start == tail.end;
        const Anchor start{head.start, startsAtValley
                                           ? smoothed[head.start]
                                           : MeanAround(raw, head.start, head.startAnchor)};
        const Anchor end{tail.end, endsAtValley ? smoothed[tail.end]
                                                : MeanAround(raw, tail.end, tail.endAnchor)};
        BaselineLine line = LineBetween(times, start, end, method);
        line.shared = last > first;
        // One copy per peak keeps lines[k] matched to spans[k]: with the shared split, spans 0-10,
        // 10-20 and 25-30 give the 0-20 line twice, then the 25-30 line.
        lines.insert(lines.end(), last - first + 1, line);
        first = last + 1;
    }
    return lines;
}

}  // namespace hostkit::trelmo
