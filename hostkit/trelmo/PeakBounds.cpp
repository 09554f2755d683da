#include "PeakBounds.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace hostkit::trelmo {
namespace {

// Walks from the apex by `step` (+1 or -1) to where the trace reaches `level`, stopping at `base`.
double DistanceToLevel(std::span<const double> y, std::size_t apex, std::size_t base, int step,
                       double level) {
    std::size_t inner = apex;
    while (inner != base) {
        const std::size_t outer = step > 0 ? inner + 1 : inner - 1;
        if (y[outer] <= level) {
            const double fraction = (y[inner] - level) / (y[inner] - y[outer]);
            const double innerDistance =
                step > 0 ? static_cast<double>(inner - apex) : static_cast<double>(apex - inner);
            return innerDistance + fraction;
        }
        inner = outer;
    }
    return step > 0 ? static_cast<double>(base - apex) : static_cast<double>(apex - base);
}

// The lowest point between two apexes, of equally low ones the first.
std::size_t Valley(std::span<const double> y, std::size_t from, std::size_t to) {
    std::size_t lowest = from;
    double low = y[from];  // held, not read again through `lowest`: no load on the chain per scan
    for (std::size_t i = from + 1; i <= to; ++i) {
        const bool lower = y[i] < low;
        lowest = lower ? i : lowest;
        low = lower ? y[i] : low;
    }
    return lowest;
}

// A quarter of the side's half width, so the average takes in next to none of the peak.
std::size_t AnchorScans(double halfWidth) {
    return static_cast<std::size_t>(std::max(1.0, std::round(0.25 * halfWidth)));
}

std::size_t TopScans(const HalfWidths& widths) {
    return static_cast<std::size_t>(std::max(1.0, std::round(0.35 * (widths.left + widths.right))));
}

struct Reach {
    double left;  // scans from the apex
    double right;
};

Reach ReachOf(const KeptApex& apex, double maxExtent) {
    const HalfWidths& w = apex.widths;
    // Chromatographic tails trail: a leading half width that comes out wider is the baseline's
    // doing more often than the peak's, and reaching further there would cross where it bends.
    // A side far narrower than the other is a noise dip on that flank taken for the crossing; the
    // reach stays long enough for the other side's width there.
    constexpr double kLeastShareOfOtherSide = 0.5;
    const double left = std::max(w.left, kLeastShareOfOtherSide * w.right);
    const double right = std::max(w.right, kLeastShareOfOtherSide * w.left);
    return {std::max(1.0, left * ReachInHalfWidths(left, left, maxExtent)),
            std::max(1.0, right * ReachInHalfWidths(right, w.left, maxExtent))};
}

constexpr std::size_t kNoValley = static_cast<std::size_t>(-1);

// The least depth of a valley between two peaks, as a share of their height (the detection
// rules' valley depth): a shallower dip lies within one elution.
constexpr double kLeastValleyShare = 0.15;

// Noise deviations the trace must rise above its lowest point since the apex before a side is
// taken to have met something else: a neighbour's front, or a background that rises.
constexpr double kTurnRise = 4.0;

// From the apex by `step` (+1 or -1) to `limit`: the lowest point before the trace rises again
// by kTurnRise noise deviations, or `limit` where it never does. A peak's signal ends where it
// meets its own local baseline; on a slope uphill that is where the trace stops falling, and
// what the tail has left beyond it is a sliver of its area. The rise must also reach the share
// of the apex's prominence that a valley needs to split two peaks: a dip of less lies within one
// elution.
std::size_t WhereTraceTurns(std::span<const double> y, const NoiseProfile& noise,
                            const ApexCandidate& from, std::size_t limit, int step) {
    const double leastRise = kLeastValleyShare * from.prominence;
    std::size_t lowest = from.apex;
    double low = y[lowest];
    for (std::size_t i = from.apex; i != limit;) {
        i = step > 0 ? i + 1 : i - 1;
        // The lowest point followed without a branch: on the background beyond a peak every
        // other scan is a new lowest, at random. A new lowest cannot rise above itself, so the
        // one branch is taken once.
        const double value = y[i];
        const bool lower = value < low;
        lowest = lower ? i : lowest;
        low = lower ? value : low;
        if (value > low + std::max(kTurnRise * noise[i], leastRise)) {
            return lowest;
        }
    }
    return limit;
}

// Whether the trace turns (above) on its way from the apex to the valley: something else stands
// between the two apexes (a bump too small to be a peak, a stretch of background), where each
// peak's signal ends before the valley, which is then no overlap.
bool TurnsBefore(std::span<const double> y, const NoiseProfile& noise, const ApexCandidate& from,
                 std::size_t valley) {
    return WhereTraceTurns(y, noise, from, valley, valley > from.apex ? 1 : -1) != valley;
}

// Noise deviations above the valley within which the trace lies at the valley's level.
constexpr double kAtValleyLevel = 2.0;

// How many scans before the valley, coming from the apex, the trace is already down at the
// valley's level: a stretch of background between two elutions, where no peak's signal overlaps
// the other's, is longer than the reach of the peak on its side.
double FlatBefore(std::span<const double> y, const NoiseProfile& noise, std::size_t apex,
                  std::size_t valley) {
    const double level = y[valley] + kAtValleyLevel * noise[valley];
    const int step = valley > apex ? 1 : -1;
    std::size_t i = apex;
    while (i != valley && y[i] > level) {
        i = step > 0 ? i + 1 : i - 1;
    }
    return static_cast<double>(step > 0 ? valley - i : i - valley);
}

// Bit for bit, as the reach is computed from them.
bool SameWidths(const HalfWidths& a, const HalfWidths& b) {
    return std::bit_cast<std::uint64_t>(a.left) == std::bit_cast<std::uint64_t>(b.left) &&
           std::bit_cast<std::uint64_t>(a.right) == std::bit_cast<std::uint64_t>(b.right);
}

}  // namespace

HalfWidths HalfProminenceWidths(std::span<const double> smoothed, const ApexCandidate& candidate) {
    const double level = smoothed[candidate.apex] - candidate.prominence / 2.0;
    return {DistanceToLevel(smoothed, candidate.apex, candidate.leftBase, -1, level),
            DistanceToLevel(smoothed, candidate.apex, candidate.rightBase, +1, level)};
}

double ReachInHalfWidths(double sideHalfWidth, double otherHalfWidth, double maxExtent) {
    constexpr double kGaussianReach = 3.0;
    constexpr double kReachPerAsymmetry = 10.0;
    const double asymmetry = otherHalfWidth > 0.0 ? sideHalfWidth / otherHalfWidth : 1.0;
    const double reach = kGaussianReach + kReachPerAsymmetry * std::max(0.0, asymmetry - 1.0);
    return std::min({reach, 2.0 * kGaussianReach, maxExtent});
}

std::vector<PeakSpan> BoundPeaks(std::span<const double> smoothed, const NoiseProfile& noise,
                                 std::span<KeptApex> kept, double maxExtent) {
    std::vector<PeakSpan> spans;
    spans.reserve(kept.size());
    std::vector<Reach> reaches;
    reaches.reserve(kept.size());
    for (const KeptApex& apex : kept) {
        reaches.push_back(ReachOf(apex, maxExtent));
    }
    const auto last = static_cast<double>(smoothed.size() - 1);
    const auto scanAt = [last](double position) {
        return static_cast<std::size_t>(std::clamp(std::round(position), 0.0, last));
    };
    // Where the peaks k and k + 1 meet: at the valley between them where they reach into each
    // other and the trace falls all the way from either apex to it; kNoValley elsewhere. A trace
    // that turns up on the way (a bump too small to be a peak, a stretch of background) shows
    // where each peak's signal ended, before the valley, which is then no overlap.
    std::vector<std::size_t> valleys(kept.size(), kNoValley);
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
        const std::size_t apex = kept[k].candidate.apex;
        const std::size_t next = kept[k + 1].candidate.apex;
        MeetingNext& meeting = kept[k].meeting;
        if (meeting.known && meeting.nextApex == next &&
            SameWidths(meeting.widths, kept[k].widths) &&
            SameWidths(meeting.nextWidths, kept[k + 1].widths)) {
            valleys[k] = meeting.valley;
            continue;
        }
        if (reaches[k].right + reaches[k + 1].left >= static_cast<double>(next - apex)) {
            const std::size_t valley = Valley(smoothed, apex, next);
            if (FlatBefore(smoothed, noise, apex, valley) <= reaches[k].right &&
                FlatBefore(smoothed, noise, next, valley) <= reaches[k + 1].left &&
                !TurnsBefore(smoothed, noise, kept[k].candidate, valley) &&
                !TurnsBefore(smoothed, noise, kept[k + 1].candidate, valley)) {
                valleys[k] = valley;
            }
        }
        meeting = {next, kept[k].widths, kept[k + 1].widths, valleys[k], true};
    }
    const auto meet = [&](std::size_t k) { return valleys[k] != kNoValley; };
    std::size_t sharedStart = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const std::size_t apex = kept[k].candidate.apex;
        const auto at = static_cast<double>(apex);
        OwnBounds& own = kept[k].own;
        if (!own.known || !SameWidths(own.widths, kept[k].widths)) {
            own = {kept[k].widths,
                   WhereTraceTurns(smoothed, noise, kept[k].candidate, scanAt(at - reaches[k].left),
                                   -1),
                   WhereTraceTurns(smoothed, noise, kept[k].candidate,
                                   scanAt(at + reaches[k].right), +1),
                   true};
        }
        PeakSpan span{apex,
                      0,
                      0,
                      AnchorScans(kept[k].widths.left),
                      AnchorScans(kept[k].widths.right),
                      TopScans(kept[k].widths),
                      own.start,
                      own.end};
        span.start = k > 0 && meet(k - 1) ? sharedStart : span.ownStart;
        span.end = k + 1 < kept.size() && meet(k) ? valleys[k] : span.ownEnd;
        sharedStart = span.end;
        spans.push_back(span);
    }
    return spans;
}

}  // namespace hostkit::trelmo
