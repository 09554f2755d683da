#include "PeakMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// The least-squares polynomial of `terms` coefficients through the points (u, y), the others 0;
// false when the points do not determine it.
bool FitPolynomial(std::span<const double> u, std::span<const double> y, std::size_t terms,
                   Polynomial& coefficients) {
    std::array<std::array<double, kMostTerms + 1>, kMostTerms> normal{};
    for (std::size_t i = 0; i < u.size(); ++i) {
        Polynomial powers{};
        double power = 1.0;
        for (double& p : powers) {
            p = power;
            power *= u[i];
        }
        for (std::size_t r = 0; r < terms; ++r) {
            for (std::size_t c = 0; c < terms; ++c) {
                normal[r][c] += powers[r] * powers[c];
            }
            normal[r][kMostTerms] += powers[r] * y[i];
        }
    }
    // Gaussian elimination with partial pivoting.
    for (std::size_t col = 0; col < terms; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < terms; ++r) {
            if (std::abs(normal[r][col]) > std::abs(normal[pivot][col])) {
                pivot = r;
            }
        }
        if (!(std::abs(normal[pivot][col]) > 1e-12 * std::abs(normal[0][0]))) {
            return false;
        }
        std::swap(normal[col], normal[pivot]);
        for (std::size_t r = col + 1; r < terms; ++r) {
            const double factor = normal[r][col] / normal[col][col];
            for (std::size_t c = col; c < terms; ++c) {
                normal[r][c] -= factor * normal[col][c];
            }
            normal[r][kMostTerms] -= factor * normal[col][kMostTerms];
        }
    }
    coefficients = {};
    for (std::size_t r = terms; r-- > 0;) {
        double sum = normal[r][kMostTerms];
        for (std::size_t c = r + 1; c < terms; ++c) {
            sum -= normal[r][c] * coefficients[c];
        }
        coefficients[r] = sum / normal[r][r];
    }
    return true;
}

double ValueAt(const Polynomial& c, double u) {
    return c[0] + u * (c[1] + u * (c[2] + u * c[3]));
}

double SquaredResiduals(std::span<const double> u, std::span<const double> y, const Polynomial& c) {
    double sum = 0.0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const double r = y[i] - ValueAt(c, u[i]);
        sum += r * r;
    }
    return sum;
}

// How much a cubic must lower the squared residuals, in noise variances, to be taken over the
// parabola: the skew it measures costs the top's position two and a half times the scatter, which
// only a skew that clearly stands out of the noise repays.
constexpr double kSkewSignificance = 4.0;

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
                    std::size_t centre, std::size_t reach) {
    const std::size_t from = centre > reach ? centre - reach : 0;
    const std::size_t to = std::min(trace.raw.size() - 1, centre + reach);
    const double t0 = trace.times[centre];
    const double unit = std::max(trace.times[to] - t0, t0 - trace.times[from]);
    const Vertex none{t0, trace.raw[centre], false};
    if (to - from + 1 < kMostTerms - 1 || !(unit > 0.0)) {
        return none;
    }
    std::vector<double> u;
    std::vector<double> above;
    u.reserve(to - from + 1);
    above.reserve(to - from + 1);
    for (std::size_t i = from; i <= to; ++i) {
        u.push_back((trace.times[i] - t0) / unit);
        above.push_back(trace.raw[i] - baseline.At(trace.times[i]));
    }
    Polynomial parabola{};
    Polynomial cubic{};
    if (!FitPolynomial(u, above, 3, parabola)) {
        return none;
    }
    // A cubic through fewer than five points would follow their noise exactly.
    const bool skewed = u.size() > kMostTerms && FitPolynomial(u, above, 4, cubic) &&
                        SquaredResiduals(u, above, parabola) - SquaredResiduals(u, above, cubic) >
                            kSkewSignificance * noise * noise;
    const Polynomial& c = skewed ? cubic : parabola;
    double at = 0.0;
    if (!MaximumOf(c, at) || !(at >= u.front() && at <= u.back())) {
        return none;
    }
    const double top = t0 + at * unit;
    return {top, ValueAt(c, at) + baseline.At(top), true};
}

std::size_t NearestScan(std::span<const double> times, double t) {
    const auto above = std::lower_bound(times.begin(), times.end(), t);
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
               double noise) {
    std::size_t centre = span.apex;
    Vertex vertex{trace.times[centre], trace.smoothed[centre], false};
    for (int round = 0; round < 4; ++round) {
        const Vertex fitted = FittedVertex(trace, baseline, noise, centre, span.topScans);
        if (!fitted.found) {
            break;
        }
        vertex = fitted;
        const std::size_t nearest =
            std::clamp(NearestScan(trace.times, fitted.time), span.start, span.end);
        if (nearest == centre) {
            break;
        }
        centre = nearest;
    }
    return vertex;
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

struct Crossing {
    double time = 0.0;
    double index = 0.0;  // fractional scan index
    bool found = false;
};

// The raw trace from the span's start to its end smoothed over the width of the top fit: a
// filter a few scans wide leaves noise dips on a small broad peak's flank that pass for the
// half-height crossing, one as wide as the top keeps the flank and removes them.
struct PeakSmoothed {
    std::size_t first = 0;  // scan of values[0]
    std::vector<double> values;

    [[nodiscard]] double operator[](std::size_t scan) const { return values[scan - first]; }
};

PeakSmoothed SmoothedOverPeak(const TraceView& trace, const PeakSpan& span) {
    const std::size_t margin = span.topScans;
    const std::size_t from = span.start > margin ? span.start - margin : 0;
    const std::size_t to = std::min(trace.raw.size() - 1, span.end + margin);
    const int width = static_cast<int>(std::min<std::size_t>(2 * margin + 1, kMostSmoothingWidth));
    return {from,
            SmoothTrace(trace.raw.subspan(from, to - from + 1), kTrelmoSmoothSavitzkyGolay, width)};
}

// Walks from the apex by `step` to the first scan at or below the level above the baseline.
Crossing HalfHeightCrossing(const TraceView& trace, const PeakSmoothed& smoothed,
                            const PeakSpan& span, const BaselineLine& baseline, double level,
                            int step) {
    const auto above = [&](std::size_t i) { return smoothed[i] - baseline.At(trace.times[i]); };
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

FoundPeak MeasurePeak(const TraceView& trace, const PeakSpan& span, const BaselineLine& baseline,
                      double noise) {
    FoundPeak peak;
    peak.noise = noise;
    peak.apex = span.apex;
    peak.start = span.start;
    peak.end = span.end;
    peak.startTime = trace.times[span.start];
    peak.endTime = trace.times[span.end];
    const Vertex vertex = PeakTop(trace, span, baseline, noise);
    peak.top = vertex.time;
    peak.apexIntensity = vertex.value;
    peak.baselineAtApex = baseline.At(vertex.time);
    peak.baselineAtStart = baseline.At(peak.startTime);
    peak.baselineAtEnd = baseline.At(peak.endTime);
    peak.height = peak.apexIntensity - peak.baselineAtApex;
    peak.area = AreaSeconds(trace, span, baseline);
    peak.sharedBaseline = baseline.shared;
    const PeakSmoothed smoothed = SmoothedOverPeak(trace, span);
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
    return peak;
}

}  // namespace hostkit::trelmo
