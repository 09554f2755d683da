#include "PeakBaseline.h"

#include <algorithm>

namespace hostkit::trelmo {
namespace {

BaselineLine LineBetween(std::span<const double> times, std::span<const double> smoothed,
                         std::size_t start, std::size_t end, TrelmoBaseline method) {
    BaselineLine line{times[start], smoothed[start], times[end], smoothed[end], 0.0, false};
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

std::vector<BaselineLine> DrawBaselines(std::span<const double> times,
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
        BaselineLine line =
            LineBetween(times, smoothed, spans[first].start, spans[last].end, method);
        line.shared = last > first;
        lines.insert(lines.end(), last - first + 1, line);
        first = last + 1;
    }
    return lines;
}

}  // namespace hostkit::trelmo
