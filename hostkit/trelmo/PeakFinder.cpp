#include "PeakFinder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "ApexCandidates.h"
#include "MeasurementCache.h"
#include "NoiseEstimate.h"
#include "PeakBaseline.h"
#include "PeakBounds.h"
#include "PeakMeasures.h"
#include "ScratchArray.h"
#include "TraceSmoothing.h"

namespace hostkit::trelmo {
namespace {

// Noise below 2^-20 of the largest value is the rounding of 32-bit values: no peaks of it.
constexpr double kResolutionFloor = 1.0 / (1 << 20);

void RequireUsableTrace(std::span<const double> times, std::span<const double> intensities) {
    if (times.size() != intensities.size()) {
        throw TraceError("trace of " + std::to_string(times.size()) + " times but " +
                         std::to_string(intensities.size()) + " intensities");
    }
    // One pass without branches over the whole trace; only a bad trace is searched for where.
    bool usable = true;
    for (std::size_t i = 0; i < times.size(); ++i) {
        usable &= std::isfinite(times[i]);
        usable &= std::isfinite(intensities[i]);
    }
    for (std::size_t i = 1; i < times.size(); ++i) {
        usable &= times[i] > times[i - 1];
    }
    if (usable) {
        return;
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!std::isfinite(times[i]) || !std::isfinite(intensities[i])) {
            throw TraceError("trace value at scan index " + std::to_string(i) + " is not finite");
        }
        if (i > 0 && !(times[i] > times[i - 1])) {
            throw TraceError("retention times do not increase at scan index " + std::to_string(i));
        }
    }
}

// Four independent chains: the largest is the same in any order, and none waits on another.
double Largest(std::span<const double> intensities) {
    constexpr std::size_t kLanes = 4;
    std::array<double, kLanes> largest{};
    std::size_t i = 0;
    for (; i + kLanes <= intensities.size(); i += kLanes) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            largest[lane] = std::max(largest[lane], std::abs(intensities[i + lane]));
        }
    }
    for (; i < intensities.size(); ++i) {
        largest[0] = std::max(largest[0], std::abs(intensities[i]));
    }
    return *std::max_element(largest.begin(), largest.end());
}

NoiseProfile FlooredNoise(std::span<const double> times, std::span<const double> intensities,
                          double largest, const IntegrationParams& params,
                          std::span<const std::uint8_t> inPeak) {
    NoiseProfile noise =
        EstimateNoise(intensities, static_cast<TrelmoNoiseMethod>(params.noiseMethod),
                      params.noiseWindow, inPeak, times);
    noise.Floor(std::max(static_cast<double>(params.noiseFloor), largest * kResolutionFloor));
    return noise;
}

bool ReachesThreshold(double rise, double noise, const IntegrationParams& params) {
    return rise > 0.0 && rise >= params.signalToNoise * noise;
}

// Apexes with this share of the threshold in prominence are measured, and their height decides: on
// a sloping baseline the prominence falls short of the height by the rise over the uphill flank.
constexpr double kCandidateShareOfThreshold = 0.5;

// The candidates that may pass, each with its first half widths.
std::vector<KeptApex> KeepSignificant(std::span<const double> smoothed, const NoiseProfile& noise,
                                      const IntegrationParams& params) {
    const std::vector<ApexCandidate> candidates = FindApexCandidates(
        smoothed, kCandidateShareOfThreshold * params.signalToNoise * noise.Least(),
        [&](const ApexCandidate& candidate) {
            return ReachesThreshold(candidate.prominence / kCandidateShareOfThreshold,
                                    noise[candidate.apex], params);
        });
    std::vector<KeptApex> kept;
    kept.reserve(candidates.size());
    for (const ApexCandidate& candidate : candidates) {
        kept.push_back({candidate, HalfProminenceWidths(smoothed, candidate)});
    }
    return kept;
}

// A peak rises above its surroundings by a good part of its height, or by the threshold: a wiggle
// where a ramp ends stands high above a line from down the ramp, but hardly above its surroundings.
constexpr double kLeastProminencePerHeight = 0.25;

// Peaks that meet at a valley rise this share of their height above it: a shallow dip does not cut
// one elution in two.
constexpr double kLeastValleyDepth = 0.15;
// And this share of the threshold: a noise bump on a broad flank is tall above a line from its
// valley, but not above the valley.
constexpr double kLeastValleyRiseOfThreshold = 2.0 / 3.0;

// peak.min_width scans at half height of the raw trace: a smoothing widens a spike, the raw trace
// does not.
bool WideEnough(const FoundPeak& peak, const IntegrationParams& params) {
    const auto least = static_cast<double>(params.minWidth);
    return peak.rawWidthScans >= least;
}

bool Passes(const FoundPeak& peak, bool meetsNeighbour, const IntegrationParams& params) {
    if (meetsNeighbour &&
        (peak.prominence < kLeastValleyDepth * peak.height ||
         peak.prominence < kLeastValleyRiseOfThreshold * params.signalToNoise * peak.noise)) {
        return false;
    }
    return ReachesThreshold(peak.height, peak.noise, params) && peak.height >= params.minHeight &&
           WideEnough(peak, params) &&
           peak.leadingHalfWidthScans + peak.trailingHalfWidthScans >= params.minWidth &&
           (peak.prominence >= kLeastProminencePerHeight * peak.height ||
            ReachesThreshold(peak.prominence, peak.noise, params));
}

// The last round's span and baseline of each peak, for its area.
struct AreasUnder {
    std::vector<PeakSpan> spans;
    std::vector<BaselineLine> baselines;
};

// Into the previous round's vectors, which would otherwise stand beside the new ones.
void MeasureAll(const TraceView& trace, std::span<KeptApex> kept, const NoiseProfile& noise,
                const IntegrationParams& params, MeasurementCache& cache,
                std::vector<FoundPeak>& peaks, AreasUnder& under) {
    under.spans = BoundPeaks(trace.smoothed, noise, kept, params.maxExtent);
    under.baselines = DrawBaselines({trace.times, trace.raw, trace.smoothed, noise}, under.spans,
                                    static_cast<TrelmoSplit>(params.splitMethod),
                                    static_cast<TrelmoBaseline>(params.baselineMethod));
    peaks.clear();
    peaks.reserve(under.spans.size());
    for (std::size_t k = 0; k < under.spans.size(); ++k) {
        FoundPeak peak =
            cache.Measure(under.spans[k], under.baselines[k], noise[under.spans[k].apex]);
        peak.prominence = kept[k].candidate.prominence;
        peaks.push_back(peak);
    }
}

// Once a baseline is known, the half widths at half height replace the first guess.
void TakeMeasuredWidths(std::vector<KeptApex>& kept, std::span<const FoundPeak> peaks) {
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (kept[k].measuredWidths) {
            continue;
        }
        kept[k].measuredWidths = true;
        if (!peaks[k].noHalfHeightStart) {
            kept[k].widths.left = peaks[k].leadingHalfWidthScans;
        }
        if (!peaks[k].noHalfHeightEnd) {
            kept[k].widths.right = peaks[k].trailingHalfWidthScans;
        }
    }
}

// Of neighbours that meet at valleys and all fail, the highest gets another round with half widths
// over all of them: noise can split a small peak into parts that each fail while the whole passes.
void SpareSplitPeaks(std::vector<KeptApex>& kept, std::span<const FoundPeak> peaks,
                     std::vector<bool>& failing) {
    for (std::size_t first = 0; first < peaks.size();) {
        std::size_t last = first;
        while (failing[first] && last + 1 < peaks.size() && failing[last + 1] &&
               peaks[last].end == peaks[last + 1].start) {
            ++last;
        }
        if (last > first) {
            // The highest apex rises above the bases beyond the others: the most prominent.
            std::size_t highest = first;
            for (std::size_t k = first + 1; k <= last; ++k) {
                highest =
                    kept[k].candidate.prominence > kept[highest].candidate.prominence ? k : highest;
            }
            const auto apex = static_cast<double>(kept[highest].candidate.apex);
            HalfWidths& widths = kept[highest].widths;
            widths.left =
                apex - static_cast<double>(kept[first].candidate.apex) + kept[first].widths.left;
            widths.right =
                static_cast<double>(kept[last].candidate.apex) - apex + kept[last].widths.right;
            kept[highest].measuredWidths = false;  // measured alone, its widths are taken again
            failing[highest] = false;
        }
        first = last + 1;
    }
}

// Drops the apexes whose peaks fail a test, sparing split peaks (above) when asked; true when
// any were dropped.
bool DropFailing(std::vector<KeptApex>& kept, std::vector<FoundPeak>& peaks, AreasUnder& under,
                 const IntegrationParams& params, bool spare) {
    std::vector<bool> failing(peaks.size());
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const bool meets = (k > 0 && peaks[k - 1].end == peaks[k].start) ||
                           (k + 1 < peaks.size() && peaks[k + 1].start == peaks[k].end);
        failing[k] = !Passes(peaks[k], meets, params);
    }
    if (spare) {
        SpareSplitPeaks(kept, peaks, failing);
    }
    std::size_t out = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (!failing[k]) {
            kept[out] = kept[k];
            peaks[out] = peaks[k];
            under.spans[out] = under.spans[k];
            under.baselines[out] = under.baselines[k];
            ++out;
        }
    }
    const bool dropped = out != kept.size();
    kept.resize(out);
    peaks.resize(out);
    under.spans.resize(out);
    under.baselines.resize(out);
    return dropped;
}

// Valley flags only between peaks that both survived.
void MarkValleys(std::vector<FoundPeak>& peaks) {
    for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
        if (peaks[k].end == peaks[k + 1].start) {
            peaks[k].endsAtValley = true;
            peaks[k + 1].startsAtValley = true;
        }
    }
}

// The first round refines the reach; each later one drops what fails and bounds the survivors
// anew, since a dropped apex no longer limits its neighbours. More rounds than this are rare.
constexpr int kMaxRounds = 8;

// One search with a given noise: the significant apexes, bounded and measured in rounds. Areas
// decide nothing in the rounds; they are taken of the survivors only, when asked.
std::vector<FoundPeak> Search(const TraceView& trace, const NoiseProfile& noise,
                              const IntegrationParams& params, MeasurementCache& cache,
                              bool withAreas) {
    std::vector<KeptApex> kept = KeepSignificant(trace.smoothed, noise, params);
    AreasUnder under;
    std::vector<FoundPeak> peaks;
    MeasureAll(trace, kept, noise, params, cache, peaks, under);
    for (int round = 1; round < kMaxRounds; ++round) {
        TakeMeasuredWidths(kept, peaks);
        const bool dropped = round > 1 && DropFailing(kept, peaks, under, params, true);
        if (round > 1 && !dropped) {
            break;
        }
        MeasureAll(trace, kept, noise, params, cache, peaks, under);
    }
    DropFailing(kept, peaks, under, params, false);
    if (withAreas) {
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            peaks[k].area = PeakArea(trace, under.spans[k], under.baselines[k]);
        }
        // Whatever the trace did, no peak with nothing or less above its baseline.
        std::erase_if(peaks, [](const FoundPeak& peak) {
            return !(peak.height > 0.0) || !(peak.area > 0.0);
        });
    }
    MarkValleys(peaks);
    return peaks;
}

// The scans inside the peaks a search found.
std::vector<std::uint8_t> PeakScans(std::size_t scans, std::span<const FoundPeak> peaks) {
    std::vector<std::uint8_t> inPeak(scans, 0);
    for (const FoundPeak& peak : peaks) {
        std::fill(inPeak.begin() + static_cast<std::ptrdiff_t>(peak.start),
                  inPeak.begin() + static_cast<std::ptrdiff_t>(peak.end) + 1, std::uint8_t{1});
    }
    return inPeak;
}

}  // namespace

PeakSearch FindPeaks(std::span<const double> times, std::span<const double> intensities,
                     const IntegrationParams& params) {
    RequireUsableTrace(times, intensities);
    if (intensities.size() < 3) {
        return {};  // no scan can have a neighbour on both sides
    }
    ScratchArray<double> smoothed(intensities.size(), ScratchArray<double>::Overwritten{});
    SmoothTraceInto(intensities, static_cast<TrelmoSmoothing>(params.smoothingMethod),
                    params.smoothingWidth, smoothed.span());
    const TraceView trace{times, intensities, smoothed.span()};
    // A first search finds the peaks, and the second uses the noise of the rest, the baseline's;
    // the local estimate finds the peaks around each scan itself.
    MeasurementCache cache(trace);
    const double largest = Largest(intensities);
    std::vector<std::uint8_t> inPeak;
    if (params.noiseMethod != kTrelmoNoiseLocalMad) {
        inPeak = PeakScans(intensities.size(),
                           Search(trace, FlooredNoise(times, intensities, largest, params, {}),
                                  params, cache, false));
        cache.StopKeeping();
    }
    // With one search alone, its rounds ask again for what its own earlier rounds measured.
    PeakSearch search;
    search.peaks = Search(trace, FlooredNoise(times, intensities, largest, params, inPeak), params,
                          cache, true);
    search.candidates = CountLocalMaxima(smoothed.span());
    return search;
}

}  // namespace hostkit::trelmo
