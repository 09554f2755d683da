#include "PeakMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ScratchArray.h"
#include "TraceSmoothing.h"

namespace hostkit::trelmo {
namespace {

constexpr double kSecondsPerMinute = 60.0;

struct Vertex {
    double time = 0.0;
    double value = 0.0;
    bool found = false;  // a downward parabola whose vertex lies inside the fitted window
};

// A polynomial of the top: a parabola, or a cubic, whose maximum a skewed top does not shift.
constexpr std::size_t kMostTerms = 4;
using Polynomial = std::array<double, kMostTerms>;  // c0 + c1 u + c2 u^2 + c3 u^3

// What least squares needs of the points (u, y): the sums of u^0 .. u^6, of u^0 y .. u^3 y and
// of y^2, gathered once for the parabola and the cubic alike.
struct PowerSums {
    std::array<double, 2 * kMostTerms - 1> u{};
    Polynomial uy{};
    double yy = 0.0;

    void Add(double ui, double yi) {
        double power = 1.0;
        // Unrolled, the twelve sums are independent chains the processor runs side by side.
#pragma GCC unroll 7
        for (std::size_t k = 0; k < u.size(); ++k) {
            u[k] += power;
            if (k < uy.size()) {
                uy[k] += power * yi;
            }
            power *= ui;
        }
        yy += yi * yi;
    }
};

// The least-squares polynomial of `Terms` coefficients, the others 0; false when the points do
// not determine it. The number of terms is a constant, so the elimination's loops unroll.
template <std::size_t Terms>
bool FitPolynomial(const PowerSums& sums, Polynomial& coefficients) {
    std::array<std::array<double, kMostTerms + 1>, kMostTerms> normal{};
    for (std::size_t r = 0; r < Terms; ++r) {
        for (std::size_t c = 0; c < Terms; ++c) {
            normal[r][c] = sums.u[r + c];
        }
        normal[r][kMostTerms] = sums.uy[r];
    }
    // Gaussian elimination with partial pivoting.
    for (std::size_t col = 0; col < Terms; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < Terms; ++r) {
            if (std::abs(normal[r][col]) > std::abs(normal[pivot][col])) {
                pivot = r;
            }
        }
        if (!(std::abs(normal[pivot][col]) > 1e-12 * std::abs(normal[0][0]))) {
            return false;
        }
        std::swap(normal[col], normal[pivot]);
        for (std::size_t r = col + 1; r < Terms; ++r) {
            const double factor = normal[r][col] / normal[col][col];
            for (std::size_t c = col; c < Terms; ++c) {
                normal[r][c] -= factor * normal[col][c];
            }
            normal[r][kMostTerms] -= factor * normal[col][kMostTerms];
        }
    }
    coefficients = {};
    for (std::size_t r = Terms; r-- > 0;) {
        double sum = normal[r][kMostTerms];
        for (std::size_t c = r + 1; c < Terms; ++c) {
            sum -= normal[r][c] * coefficients[c];
        }
        coefficients[r] = sum / normal[r][r];
    }
    return true;
}

double ValueAt(const Polynomial& c, double u) {
    return c[0] + u * (c[1] + u * (c[2] + u * c[3]));
}

// At the least-squares solution the squared residuals are sum y^2 - sum c_k (u^k y).
double SquaredResiduals(const PowerSums& sums, const Polynomial& c) {
    double explained = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        explained += c[k] * sums.uy[k];
    }
    return sums.yy - explained;
}

// How much a cubic must lower the squared residuals, in noise variances, to be taken over the
// parabola: the skew it measures costs the top's position two and a half times the scatter, which
// only a skew that clearly stands out of the noise repays.
constexpr double kSkewSignificance = 4.0;

bool SkewStandsOut(double gain, double noise) {
    return gain > kSkewSignificance * noise * noise;
}

// Where c1 + 2 c2 u + 3 c3 u^2 = 0 with the curve bending down, of two such points the one
// nearer the window's middle.
bool MaximumOf(const Polynomial& c, double& u) {
    const double a = 3.0 * c[3];
    const double b = 2.0 * c[2];
    if (std::abs(a) < 1e-9 * std::abs(b)) {
        u = -c[1] / b;
        return b < 0.0;
    }
    const double discriminant = b * b - 4.0 * a * c[1];
    if (discriminant < 0.0) {
        return false;
    }
    const double root = std::sqrt(discriminant);
    // The root where the second derivative b + 2 a u is negative.
    const double first = (-b + root) / (2.0 * a);
    const double second = (-b - root) / (2.0 * a);
    u = b + 2.0 * a * first < 0.0 ? first : second;
    return b + 2.0 * a * u < 0.0;
}

// The polynomial through the raw points from - reach to + reach scans around `centre`; times
// relative to the centre and in units of the window, which keeps the normal equations well
// conditioned.
Vertex FittedVertex(const TraceView& trace, const BaselineLine& baseline, double noise,
                    std::size_t centre, std::size_t reach, NoiseChoices& choices) {
    const std::size_t from = centre > reach ? centre - reach : 0;
    const std::size_t to = std::min(trace.raw.size() - 1, centre + reach);
    const double t0 = trace.times[centre];
    const double unit = std::max(trace.times[to] - t0, t0 - trace.times[from]);
    const Vertex none{t0, trace.raw[centre], false};
    if (to - from + 1 < kMostTerms - 1 || !(unit > 0.0)) {
        return none;
    }
    PowerSums sums;
    for (std::size_t i = from; i <= to; ++i) {
        sums.Add((trace.times[i] - t0) / unit, trace.raw[i] - baseline.At(trace.times[i]));
    }
    Polynomial parabola{};
    Polynomial cubic{};
    if (!FitPolynomial<3>(sums, parabola)) {
        return none;
    }
    // A cubic through fewer than five points would follow their noise exactly.
    bool skewed = false;
    if (to - from + 1 > kMostTerms && FitPolynomial<kMostTerms>(sums, cubic)) {
        const double gain = SquaredResiduals(sums, parabola) - SquaredResiduals(sums, cubic);
        skewed = SkewStandsOut(gain, noise);
        choices.Record(gain, skewed);
    }
    const Polynomial& c = skewed ? cubic : parabola;
    double at = 0.0;
    const double low = (trace.times[from] - t0) / unit;
    const double high = (trace.times[to] - t0) / unit;
    if (!MaximumOf(c, at) || !(at >= low && at <= high)) {
        return none;
    }
    const double top = t0 + at * unit;
    return {top, ValueAt(c, at) + baseline.At(top), true};
}

// The scan nearest to time t, looked for first among the scans [from, to]: a fitted top lies in
// the window it was fitted over (but for rounding, when the whole trace is searched).
std::size_t NearestScan(std::span<const double> times, double t, std::size_t from, std::size_t to) {
    const auto begin = times.begin();
    auto above = std::lower_bound(begin + static_cast<std::ptrdiff_t>(from),
                                  begin + static_cast<std::ptrdiff_t>(to) + 1, t);
    const auto at = static_cast<std::size_t>(above - begin);
    const bool firstNotBelow = (at > from || from == 0 || times[from - 1] < t) &&
                               (at <= to || to + 1 == times.size() || times[to + 1] >= t);
    if (!firstNotBelow) {
        above = std::lower_bound(begin, times.end(), t);
    }
    if (above == times.begin()) {
        return 0;
    }
    if (above == times.end()) {
        return times.size() - 1;
    }
    const auto i = static_cast<std::size_t>(above - times.begin());
    return t - times[i - 1] <= times[i] - t ? i - 1 : i;
}

// The top of the peak from the polynomial fitted over it above its baseline (a sloping baseline
// would move the maximum of the sum uphill), the window centred again on the vertex until it
// stays. Starts from the smoothed apex; without a maximum inside the window the smoothed apex
// stands.
Vertex PeakTop(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
               double noise, NoiseChoices& choices) {
    std::size_t centre = span.apex;
    Vertex vertex{trace.times[centre], trace.smoothed[centre], false};
    for (int round = 0; round < 4; ++round) {
        const Vertex fitted = FittedVertex(trace, baseline, noise, centre, span.topScans, choices);
        if (!fitted.found) {
            break;
        }
        vertex = fitted;
        const std::size_t nearest =
            std::clamp(NearestScan(trace.times, fitted.time,
                                   centre > span.topScans ? centre - span.topScans : 0,
                                   std::min(trace.times.size() - 1, centre + span.topScans)),
                       span.start, span.end);
        if (nearest == centre) {
            break;
        }
        centre = nearest;
    }
    return vertex;
}

struct Crossing {
    double time = 0.0;
    double index = 0.0;  // fractional scan index
    bool found = false;
};

// The raw trace from the span's start to its end smoothed over the width of the top fit: a filter
// a few scans wide leaves noise dips on a small broad peak's flank that pass for the half-height
// crossing, one as wide as the top keeps the flank and removes them. Where the window does not
// fit, the trace's own smoothing stands. The quadratic filter's weights are a - b k^2, so each
// value comes from running sums of y, k y and k^2 y over the span, whatever the width. The sums
// run from the span's start and are taken only as far as the crossings need them: a tail's bound
// lies several half widths beyond its crossing.
class PeakSmoothed {
  public:
    PeakSmoothed(const TraceView& trace, const PeakSpan& span, std::size_t halfWidth)
        : trace_(trace),
          halfWidth_(halfWidth),
          first_(span.start > halfWidth ? span.start - halfWidth : 0),
          size_(std::min(trace.raw.size() - 1, span.end + halfWidth) - first_ + 2),
          sums_(halfWidth >= 2 ? size_ : 0, ScratchArray<Sums>::Overwritten{}) {
        if (halfWidth_ >= 2) {
            sums_[0] = {0.0, 0.0, 0.0};
            filled_ = 1;
        }
        const auto m = static_cast<double>(halfWidth);
        constant_ = 3.0 * (3.0 * m * m + 3.0 * m - 1.0);
        norm_ = (2.0 * m - 1.0) * (2.0 * m + 1.0) * (2.0 * m + 3.0);
    }

    [[nodiscard]] double operator[](std::size_t scan) {
        if (halfWidth_ < 2 || scan < first_ + halfWidth_ ||
            scan - first_ + halfWidth_ + 1 >= size_) {
            return trace_.smoothed[scan];
        }
        const std::size_t centre = scan - first_;
        SumUpTo(centre + halfWidth_ + 1);
        const Sums& high = sums_[centre + halfWidth_ + 1];
        const Sums& low = sums_[centre - halfWidth_];
        const auto c = static_cast<double>(centre);
        const double s0 = high.y - low.y;
        const double s1 = high.ky - low.ky;
        const double s2 = high.kky - low.kky - 2.0 * c * s1 + c * c * s0;  // sum of (k - c)^2 y
        return (constant_ * s0 - 15.0 * s2) / norm_;
    }

  private:
    struct Sums {
        double y;
        double ky;
        double kky;
    };

    // A few scans ahead of what is asked, since the walk asks for one scan after another; the
    // running sums stay in registers rather than going through the stored ones.
    void SumUpTo(std::size_t index) {
        if (index < filled_) {
            return;
        }
        constexpr std::size_t kAhead = 32;
        const std::size_t until = std::min(size_ - 1, index + kAhead);
        Sums running = sums_[filled_ - 1];
        for (std::size_t next = filled_; next <= until; ++next) {
            const auto k = static_cast<double>(next - 1);
            const double y = trace_.raw[first_ + next - 1];
            running = {running.y + y, running.ky + k * y, running.kky + k * k * y};
            sums_[next] = running;
        }
        filled_ = until + 1;
    }

    const TraceView& trace_;
    std::size_t halfWidth_;
    std::size_t first_;
    std::size_t size_;  // of the sums over the whole span
    // The first filled_ of them taken so far, in storage kept on the thread: a search measures
    // thousands of peaks.
    ScratchArray<Sums> sums_;
    std::size_t filled_ = 0;
    double constant_ = 0.0;
    double norm_ = 1.0;
};

// Walks from the apex by `step` to the first scan at or below the level above the baseline.
Crossing HalfHeightCrossing(const TraceView& trace, PeakSmoothed& smoothed, const PeakSpan& span,
                            const BaselineLine& baseline, double level, int step) {
    const auto above = [&](std::size_t i) { return smoothed[i] - baseline.At(trace.times[i]); };
    const std::size_t bound = step > 0 ? span.end : span.start;
    std::size_t inner = span.apex;
    double innerAbove = above(inner);
    while (inner != bound) {
        const std::size_t outer = step > 0 ? inner + 1 : inner - 1;
        const double outerAbove = above(outer);
        if (outerAbove <= level) {
            const double fraction =
                innerAbove > outerAbove ? (innerAbove - level) / (innerAbove - outerAbove) : 0.0;
            return {trace.times[inner] + fraction * (trace.times[outer] - trace.times[inner]),
                    static_cast<double>(inner) + fraction * step, true};
        }
        inner = outer;
        innerAbove = outerAbove;
    }
    return {trace.times[bound], static_cast<double>(bound), false};
}

// Width at half height of the raw trace above the baseline, in scans, interpolated between the
// last scans at or above half and the first below; 0 where the apex scan is below half.
double RawWidthScans(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
                     double height) {
    const double half = 0.5 * height;
    const auto above = [&](std::size_t i) { return trace.raw[i] - baseline.At(trace.times[i]); };
    if (!(above(span.apex) >= half)) {
        return 0.0;
    }
    std::size_t first = span.apex;
    while (first > span.start && above(first - 1) >= half) {
        --first;
    }
    std::size_t last = span.apex;
    while (last < span.end && above(last + 1) >= half) {
        ++last;
    }
    const auto beyond = [&](std::size_t inner, std::size_t outer) {
        const double drop = above(inner) - above(outer);
        return drop > 0.0 ? std::min(1.0, (above(inner) - half) / drop) : 1.0;
    };
    const double left = first > span.start ? beyond(first, first - 1) : 0.0;
    const double right = last < span.end ? beyond(last, last + 1) : 0.0;
    return static_cast<double>(last - first) + left + right;
}

}  // namespace

void NoiseChoices::Record(double gain, bool skewed) {
    gains_.at(count_) = gain;
    skewed_.at(count_) = skewed;
    ++count_;
}

bool NoiseChoices::SameFor(double noise) const {
    for (std::size_t k = 0; k < count_; ++k) {
        if (SkewStandsOut(gains_[k], noise) != skewed_[k]) {
            return false;
        }
    }
    return true;
}

FoundPeak PeakOfSpan(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
                     double noise) {
    FoundPeak peak;
    peak.noise = noise;
    peak.apex = span.apex;
    peak.start = span.start;
    peak.end = span.end;
    peak.startTime = trace.times[span.start];
    peak.endTime = trace.times[span.end];
    peak.sharedBaseline = baseline.shared;
    return peak;
}

Measurement MeasurePeak(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
                        double noise) {
    Measurement measurement;
    FoundPeak& peak = measurement.peak;
    peak = PeakOfSpan(trace, span, baseline, noise);
    const Vertex vertex = PeakTop(trace, span, baseline, noise, measurement.choices);
    peak.top = vertex.time;
    peak.apexIntensity = vertex.value;
    peak.baselineAtApex = baseline.At(vertex.time);
    peak.baselineAtStart = baseline.At(peak.startTime);
    peak.baselineAtEnd = baseline.At(peak.endTime);
    peak.height = peak.apexIntensity - peak.baselineAtApex;
    PeakSmoothed smoothed(trace, span, span.topScans);
    const Crossing left =
        HalfHeightCrossing(trace, smoothed, span, baseline, peak.height / 2.0, -1);
    const Crossing right =
        HalfHeightCrossing(trace, smoothed, span, baseline, peak.height / 2.0, +1);
    peak.halfHeightStart = left.time;
    peak.halfHeightEnd = right.time;
    peak.leadingHalfWidthScans = static_cast<double>(span.apex) - left.index;
    peak.trailingHalfWidthScans = right.index - static_cast<double>(span.apex);
    peak.noHalfHeightStart = !left.found;
    peak.noHalfHeightEnd = !right.found;
    peak.rawWidthScans = RawWidthScans(trace, span, baseline, peak.height);
    return measurement;
}

double PeakArea(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline) {
    double area = 0.0;
    double before = trace.raw[span.start] - baseline.At(trace.times[span.start]);
    for (std::size_t i = span.start; i < span.end; ++i) {
        const double after = trace.raw[i + 1] - baseline.At(trace.times[i + 1]);
        area += 0.5 * (before + after) * (trace.times[i + 1] - trace.times[i]);
        before = after;
    }
    return area * kSecondsPerMinute;
}

}  // namespace hostkit::trelmo
