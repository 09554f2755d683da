#include "PeakBaseline.h"

#include <algorithm>
#include <utility>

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

// A baseline may pass above the smoothed trace by this many noise deviations: the smoothed
// trace still scatters by most of one, and a bound moved to every dip of the noise would tilt
// the baselines of small peaks by it.
constexpr double kAllowedExcess = 2.0;
// A valley that comes down to a shared line, within this many noise deviations and this share of
// the smaller neighbour's height above it, is background between two elutions: the line ends
// there, and a new one starts. Bridged, it would tie each peak's baseline to the other side's
// far end, minutes away.
constexpr double kValleyNearLine = 2.0;
constexpr double kValleyShareNearLine = 0.02;

class BaselineDrawing {
  public:
    BaselineDrawing(const BaselineTrace& trace, std::vector<PeakSpan>& spans, TrelmoBaseline method)
        : trace_(trace), spans_(spans), method_(method), lines_(spans.size()) {}

    // The peaks first to last under one line, split and cut back until it stays under the trace.
    void Draw(std::size_t first, std::size_t last) {
        std::vector<std::pair<std::size_t, std::size_t>> pending{{first, last}};
        while (!pending.empty()) {
            auto [from, to] = pending.back();
            pending.pop_back();
            for (;;) {
                const BaselineLine line = LineUnder(from, to);
                if (method_ == kTrelmoBaselineZero) {
                    Assign(from, to, line);
                    break;
                }
                const std::size_t above = FarthestAbove(from, to, line);
                if (above == kNowhere) {
                    const std::size_t low = LowestValley(from, to, line);
                    if (low == kNowhere) {
                        Assign(from, to, line);
                        break;
                    }
                    Separate(low, spans_[low].end);
                    pending.emplace_back(low + 1, to);
                    to = low;
                    continue;
                }
                if (above < spans_[from].apex) {
                    spans_[from].start = above;  // the peak drops to the low point
                    spans_[from].startAnchor = kAtTrace;
                } else if (above > spans_[to].apex) {
                    spans_[to].end = above;
                    spans_[to].endAnchor = kAtTrace;
                } else if (from == to) {
                    Assign(from, to, line);  // above its own apex: no peak, which the tests drop
                    break;
                } else {
                    const std::size_t left = PeakBefore(from, to, above);
                    const std::size_t valley =
                        above == spans_[left].apex || above == spans_[left + 1].apex
                            ? spans_[left].end
                            : above;
                    Separate(left, valley);
                    pending.emplace_back(left + 1, to);
                    to = left;
                }
            }
        }
    }

    std::vector<BaselineLine> Lines() { return std::move(lines_); }

  private:
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
    // An anchor of 0 scans: the level is the smoothed trace's at the bound.
    static constexpr std::size_t kAtTrace = 0;

    [[nodiscard]] bool MeetsPrevious(std::size_t k) const {
        return k > 0 && spans_[k - 1].end == spans_[k].start;
    }
    [[nodiscard]] bool MeetsNext(std::size_t k) const {
        return k + 1 < spans_.size() && spans_[k + 1].start == spans_[k].end;
    }

    [[nodiscard]] double Level(std::size_t scan, std::size_t anchor, bool atValley) const {
        return atValley || anchor == kAtTrace ? trace_.smoothed[scan]
                                              : MeanAround(trace_.raw, scan, anchor);
    }

    [[nodiscard]] BaselineLine LineUnder(std::size_t from, std::size_t to) const {
        const PeakSpan& head = spans_[from];
        const PeakSpan& tail = spans_[to];
        BaselineLine line = LineBetween(
            trace_.times, {head.start, Level(head.start, head.startAnchor, MeetsPrevious(from))},
            {tail.end, Level(tail.end, tail.endAnchor, MeetsNext(to))}, method_);
        line.shared = to > from;
        return line;
    }

    // The scan where the line passes farthest above the smoothed trace, beyond what the noise
    // allows; kNowhere when it passes nowhere.
    [[nodiscard]] std::size_t FarthestAbove(std::size_t from, std::size_t to,
                                            const BaselineLine& line) const {
        std::size_t farthest = kNowhere;
        double most = 0.0;
        for (std::size_t i = spans_[from].start; i <= spans_[to].end; ++i) {
            const double excess =
                line.At(trace_.times[i]) - trace_.smoothed[i] - kAllowedExcess * trace_.noise[i];
            if (excess > most) {
                most = excess;
                farthest = i;
            }
        }
        return farthest;
    }

    // Of the valleys between the peaks first to last that come down to the line (above), the
    // peak before the lowest; kNowhere when none does.
    [[nodiscard]] std::size_t LowestValley(std::size_t from, std::size_t to,
                                           const BaselineLine& line) const {
        std::size_t lowest = kNowhere;
        double least = 0.0;
        for (std::size_t k = from; k < to; ++k) {
            const std::size_t valley = spans_[k].end;
            const double smaller =
                std::min(HeightAbove(spans_[k].apex, line), HeightAbove(spans_[k + 1].apex, line));
            const double margin =
                HeightAbove(valley, line) -
                std::min(kValleyNearLine * trace_.noise[valley], kValleyShareNearLine * smaller);
            if (margin < least) {
                least = margin;
                lowest = k;
            }
        }
        return lowest;
    }

    [[nodiscard]] double HeightAbove(std::size_t scan, const BaselineLine& line) const {
        return trace_.smoothed[scan] - line.At(trace_.times[scan]);
    }

    // The peaks k and k + 1 under lines of their own, split at `at`: each reaches no further
    // than its own reach, and meets the other only where both reach past `at`.
    void Separate(std::size_t k, std::size_t at) {
        spans_[k].end = std::min(at, std::max(spans_[k].ownEnd, spans_[k].apex + 1));
        spans_[k + 1].start =
            std::max(at, std::min(spans_[k + 1].ownStart, spans_[k + 1].apex - 1));
    }

    // The peak of first to last whose apex lies at or before the scan, of two apexes around it
    // the first.
    [[nodiscard]] std::size_t PeakBefore(std::size_t from, std::size_t to, std::size_t scan) const {
        std::size_t k = from;
        while (k + 1 < to && spans_[k + 1].apex <= scan) {
            ++k;
        }
        return k;
    }

    void Assign(std::size_t from, std::size_t to, const BaselineLine& line) {
        std::fill(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                  lines_.begin() + static_cast<std::ptrdiff_t>(to) + 1, line);
    }

    const BaselineTrace& trace_;
    std::vector<PeakSpan>& spans_;
    TrelmoBaseline method_;
    std::vector<BaselineLine> lines_;
};

// A valley where the trace runs straight, within this many noise deviations of the chord over
// the narrower neighbour's half width either side, is the background between two elutions
// (flat or on a ramp), not where they overlap, which bends the trace up on both sides: the line
// under one of them ends there.
constexpr double kStraightValley = 2.0;

bool StraightValley(const BaselineTrace& trace, const PeakSpan& before, const PeakSpan& after) {
    const std::size_t valley = before.end;
    const std::size_t reach =
        std::max<std::size_t>(2, 4 * std::min(before.endAnchor, after.startAnchor));
    if (valley < before.apex + reach || valley + reach > after.apex) {
        return false;
    }
    const std::span<const double> y = trace.smoothed;
    const std::size_t from = valley - reach;
    const std::size_t to = valley + reach;
    double most = 0.0;
    for (std::size_t i = from; i <= to; ++i) {
        const double share = static_cast<double>(i - from) / static_cast<double>(to - from);
        const double chord = y[from] + share * (y[to] - y[from]);
        most = std::max(most, std::abs(chord - y[i]));
    }
    return most <= kStraightValley * trace.noise[valley];
}

}  // namespace

std::vector<BaselineLine> DrawBaselines(const BaselineTrace& trace, std::vector<PeakSpan>& spans,
                                        TrelmoSplit split, TrelmoBaseline method) {
    BaselineDrawing drawing(trace, spans, method);
    for (std::size_t first = 0; first < spans.size();) {
        std::size_t last = first;
        if (split == kTrelmoSplitShared) {
            while (last + 1 < spans.size() && spans[last].end == spans[last + 1].start &&
                   !StraightValley(trace, spans[last], spans[last + 1])) {
                ++last;
            }
        }
        drawing.Draw(first, last);
        first = last + 1;
    }
    return drawing.Lines();
}

}  // namespace hostkit::trelmo
