#include "LcRun.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "NoiseSource.h"

namespace hostkit::simulator {
namespace {

// A profile counts as over where it has fallen below this share of its height: the next
// situation may start there.
constexpr double kNegligible = 2e-3;
constexpr double kSecondsPerMinute = 60.0;
// Layouts tried, each with widths drawn anew, before a run is refused as too short for its peaks.
constexpr int kLayoutAttempts = 50;

class Draws {
  public:
    explicit Draws(std::uint64_t seed) : source_(seed) {}
    double Uniform(double low, double high) { return low + (high - low) * source_.NextUnit(); }
    double LogUniform(double low, double high) {
        return std::exp(Uniform(std::log(low), std::log(high)));
    }
    bool Coin() { return source_.NextUnit() < 0.5; }
    // Box-Muller, one value per two uniforms.
    double Normal() {
        const double u = 1.0 - source_.NextUnit();
        return std::sqrt(-2.0 * std::log(u)) *
               std::cos(2.0 * std::numbers::pi * source_.NextUnit());
    }
    template <class T>
    void Shuffle(std::vector<T>& items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            const auto j = static_cast<std::size_t>(Uniform(0.0, static_cast<double>(i)));
            std::swap(items[i - 1], items[std::min(j, i - 1)]);
        }
    }

  private:
    NoiseSource source_;
};

// How the noise of one scan grows with its intensity: white, shot (variance per unit of
// intensity), and the baseline's scatter from a varying number of points per scan (relative).
struct NoiseModel {
    double white = 0.0;
    double shotPerIntensity = 0.0;
    double pointScatter = 0.0;

    [[nodiscard]] double Deviation(double baseline, double signal) const {
        const double scatter = pointScatter * baseline;
        return std::sqrt(white * white + shotPerIntensity * (baseline + signal) +
                         scatter * scatter);
    }
};

// A stretch of the run given to one situation: its profiles with their apexes near 0 (seconds),
// an optional ramp added to the baseline between two kinks, and its reach on either side.
struct Placement {
    PeakRole role = PeakRole::Tall;
    std::vector<ElutionProfile> profiles;
    double rampStart = 0.0;  // kinks, seconds relative to the placement
    double rampEnd = 0.0;
    double rampSlope = 0.0;  // intensity per second; 0: no ramp
    double left = 0.0;       // reach, seconds relative to the placement (left < 0 < right)
    double right = 0.0;
    double at = 0.0;  // where the layout put it, seconds of the run

    [[nodiscard]] double Ramp(double seconds) const {
        const double t = std::clamp(seconds - at, rampStart, rampEnd);
        return rampSlope * (t - rampStart);
    }
};

double Reach(const ElutionProfile& p, double direction) {
    double t = p.ApexSeconds();
    const double step = direction * 0.05 * p.Sigma();
    while (p.At(t) > kNegligible * p.Height()) {
        t += step;
    }
    return t;
}

// A profile of the given width and shape whose apex lies at 0.
ElutionProfile ProfileAtZero(double fwhmSeconds, double tauPerSigma, double height) {
    const ProfileShape shape = ShapeForWidth(fwhmSeconds, tauPerSigma);
    const ElutionProfile unplaced(0.0, shape.sigma, shape.tau, height);
    return unplaced.MovedBy(-unplaced.ApexSeconds());
}

double Valley(const ElutionProfile& a, const ElutionProfile& b) {
    double lowest = a.Height() + b.At(a.ApexSeconds());
    const double step = (b.ApexSeconds() - a.ApexSeconds()) / 1000.0;
    for (int i = 0; i <= 1000; ++i) {
        const double t = a.ApexSeconds() + step * i;
        lowest = std::min(lowest, a.At(t) + b.At(t));
    }
    return lowest;
}

// The second profile moved after the first until the valley between them is `share` of the
// lower one's height.
ElutionProfile PlacedAfter(const ElutionProfile& first, const ElutionProfile& second,
                           double share) {
    const double lower = std::min(first.Height(), second.Height());
    double near = 0.0;
    double far = 4.0 * (first.FwhmSeconds() + second.FwhmSeconds());
    for (int i = 0; i < 40; ++i) {
        const double apart = 0.5 * (near + far);
        const ElutionProfile placed = second.MovedBy(first.ApexSeconds() + apart);
        (Valley(first, placed) > share * lower ? near : far) = apart;
    }
    return second.MovedBy(first.ApexSeconds() + far);
}

struct RunScale {
    double intervalSeconds;
    double noise;  // deviation at the baseline, where heights are counted in it
    const LcRunSettings* settings;

    [[nodiscard]] double Width(Draws& draws, double lowScans, double highScans) const {
        const double low = std::max(lowScans, settings->narrowestScans);
        const double high = std::min(highScans, settings->widestScans);
        return draws.LogUniform(low, std::max(low, high)) * intervalSeconds;
    }
    [[nodiscard]] double Tau(Draws& draws, double low, double high) const {
        return draws.Uniform(low, high) * settings->largestTauPerSigma / 1.3;
    }
};

Placement Situation(PeakRole role, Draws& draws, const RunScale& scale) {
    Placement placement;
    placement.role = role;
    const double noise = scale.noise;
    switch (role) {
        case PeakRole::Tall:
            placement.profiles.push_back(ProfileAtZero(scale.Width(draws, 15, 60),
                                                       scale.Tau(draws, 0, 0.8),
                                                       noise * draws.LogUniform(300, 1000)));
            break;
        case PeakRole::Narrow:
            placement.profiles.push_back(
                ProfileAtZero(scale.Width(draws, scale.settings->narrowestScans,
                                          scale.settings->narrowestScans * 1.3),
                              scale.Tau(draws, 0, 0.5), noise * draws.LogUniform(30, 300)));
            break;
        case PeakRole::BroadTailing:
            placement.profiles.push_back(ProfileAtZero(scale.Width(draws, 50, 100),
                                                       scale.Tau(draws, 0.8, 1.3),
                                                       noise * draws.LogUniform(30, 300)));
            break;
        case PeakRole::Pair: {
            const double higher = noise * draws.LogUniform(40, 300);
            const double lower = higher / draws.Uniform(1.0, 2.5);
            const bool higherFirst = draws.Coin();
            const ElutionProfile first = ProfileAtZero(
                scale.Width(draws, 15, 40), scale.Tau(draws, 0, 0.6), higherFirst ? higher : lower);
            const ElutionProfile second = ProfileAtZero(
                scale.Width(draws, 15, 40), scale.Tau(draws, 0, 0.6), higherFirst ? lower : higher);
            placement.profiles = {first, PlacedAfter(first, second, draws.Uniform(0.3, 0.5))};
            break;
        }
        case PeakRole::Slope: {
            const ElutionProfile peak =
                ProfileAtZero(scale.Width(draws, 20, 50), scale.Tau(draws, 0, 0.8),
                              noise * draws.LogUniform(30, 300));
            placement.profiles.push_back(peak);
            // A rise of a fifth of the height per width, from a kink before the peak to one after
            // it: the peak has a downhill side and an uphill one. The ramp rises like the drift,
            // so that no kink makes a maximum of its own.
            const double fwhm = peak.FwhmSeconds();
            placement.rampSlope = 0.2 * peak.Height() / fwhm;
            placement.rampStart = Reach(peak, -1.0) - draws.Uniform(0.2, 1.0) * fwhm;
            placement.rampEnd = Reach(peak, +1.0) + draws.Uniform(0.2, 1.0) * fwhm;
            break;
        }
        case PeakRole::Small:
            placement.profiles.push_back(ProfileAtZero(scale.Width(draws, 15, 40),
                                                       scale.Tau(draws, 0, 0.8),
                                                       noise * draws.Uniform(5, 20)));
            break;
        case PeakRole::CurvedBaseline:
            placement.profiles.push_back(ProfileAtZero(scale.Width(draws, 15, 40),
                                                       scale.Tau(draws, 0, 0.8),
                                                       noise * draws.LogUniform(30, 300)));
            break;
        case PeakRole::Chain: {
            // Mostly Gaussian, one in three tailing; each valley a third to two thirds of the
            // lower neighbour, so that one baseline runs under the whole row.
            const int count = draws.Coin() ? 3 : 4;
            for (int k = 0; k < count; ++k) {
                const double tau =
                    draws.Uniform(0, 3) < 1 ? scale.Tau(draws, 0.6, 1.2) : scale.Tau(draws, 0, 0.3);
                const ElutionProfile next = ProfileAtZero(scale.Width(draws, 15, 50), tau,
                                                          noise * draws.LogUniform(40, 300));
                placement.profiles.push_back(
                    k == 0 ? next
                           : PlacedAfter(placement.profiles.back(), next, draws.Uniform(0.3, 0.6)));
            }
            break;
        }
        case PeakRole::Step:
        case PeakRole::RampCluster: {
            const ElutionProfile first =
                ProfileAtZero(scale.Width(draws, 15, 40), scale.Tau(draws, 0, 0.5),
                              noise * draws.LogUniform(40, 300));
            const ElutionProfile second =
                PlacedAfter(first,
                            ProfileAtZero(scale.Width(draws, 15, 40), scale.Tau(draws, 0, 0.5),
                                          noise * draws.LogUniform(40, 300)),
                            draws.Uniform(role == PeakRole::Step ? 0.15 : 0.3,
                                          role == PeakRole::Step ? 0.35 : 0.5));
            placement.profiles = {first, second};
            const double lower = std::min(first.Height(), second.Height());
            const double fwhm = 0.5 * (first.FwhmSeconds() + second.FwhmSeconds());
            if (role == PeakRole::Step) {
                // The background rises or falls by a tenth to a third of the lower peak over a
                // fifth of a width at the valley between the two, and stays there.
                const double middle = 0.5 * (first.ApexSeconds() + second.ApexSeconds());
                const double rise = (draws.Coin() ? 1.0 : -1.0) * draws.Uniform(0.1, 0.35) * lower;
                placement.rampStart = middle - 0.1 * fwhm;
                placement.rampEnd = middle + 0.1 * fwhm;
                placement.rampSlope = rise / (placement.rampEnd - placement.rampStart);
            } else {
                placement.rampSlope = 0.15 * lower / fwhm;
                placement.rampStart = Reach(first, -1.0) - draws.Uniform(0.2, 1.0) * fwhm;
                placement.rampEnd = Reach(second, +1.0) + draws.Uniform(0.2, 1.0) * fwhm;
            }
            break;
        }
    }
    placement.left = std::min(placement.rampStart, Reach(placement.profiles.front(), -1.0));
    placement.right = std::max(placement.rampEnd, Reach(placement.profiles.back(), +1.0));
    return placement;
}

// The situations side by side over the run, in the given order, with the free time shared out
// at random between them. Returns false when they do not fit.
double Taken(const std::vector<Placement>& placements) {
    double taken = 0.0;
    for (const Placement& p : placements) {
        taken += p.right - p.left;
    }
    return taken;
}

// A dense run's situations take up at least this share of it.
constexpr double kDenseShare = 0.88;

bool LayOut(std::vector<Placement>& placements, double duration, bool dense, Draws& draws) {
    const double taken = Taken(placements);
    const double margin = 0.02 * duration;
    const double free = duration - 2.0 * margin - taken;
    if (dense && free > (1.0 - kDenseShare) * duration) {
        return false;  // not yet dense: the caller adds a situation
    }
    if (free < 0.0) {
        return false;
    }
    std::vector<double> shares(placements.size() + 1);
    double total = 0.0;
    for (double& share : shares) {
        share = draws.Uniform(0.2, 1.0);
        total += share;
    }
    double t = margin;
    for (std::size_t k = 0; k < placements.size(); ++k) {
        t += free * shares[k] / total;
        placements[k].at = t - placements[k].left;
        t += placements[k].right - placements[k].left;
    }
    return true;
}

std::vector<double> ScanSeconds(const LcRunSettings& settings, Draws& draws) {
    std::vector<double> seconds(static_cast<std::size_t>(settings.scans));
    double t = 0.0;
    for (double& s : seconds) {
        s = t;
        t += settings.intervalSeconds * (settings.unevenSpacing ? draws.Uniform(0.8, 1.2) : 1.0);
    }
    return seconds;
}

struct TraceRecipe {
    std::vector<PeakRole> roles;
    std::vector<PeakRole> denseRoles;  // a dense run's roles besides those above
    std::vector<PeakRole> fill;        // then drawn from until the run is dense
    std::size_t fixedLeading = 0;      // roles laid out first, in order; the rest shuffled
    std::function<double(double seconds, double duration)> baseline;
    NoiseModel noise;
    double noiseAtBaseline = 0.0;  // the scale heights are drawn in
};

SimulatedTrace Simulate(const TraceRecipe& recipe, const LcRunSettings& settings, Draws& draws) {
    const std::vector<double> seconds = ScanSeconds(settings, draws);
    const double duration = seconds[seconds.size() - 1];
    const RunScale scale{settings.intervalSeconds, recipe.noiseAtBaseline, &settings};
    std::vector<Placement> placements;
    for (int attempt = 0;; ++attempt) {
        std::vector<PeakRole> order = recipe.roles;
        if (settings.dense) {
            order.insert(order.end(), recipe.denseRoles.begin(), recipe.denseRoles.end());
        }
        std::vector<PeakRole> tail(order.begin() + static_cast<std::ptrdiff_t>(recipe.fixedLeading),
                                   order.end());
        draws.Shuffle(tail);
        std::copy(tail.begin(), tail.end(),
                  order.begin() + static_cast<std::ptrdiff_t>(recipe.fixedLeading));
        placements.clear();
        for (PeakRole role : order) {
            placements.push_back(Situation(role, draws, scale));
        }
        bool fits = LayOut(placements, duration, settings.dense, draws);
        // A dense run takes situations from the fill until they reach its share, each at a
        // random place among those already there.
        while (!fits && settings.dense && !recipe.fill.empty() &&
               Taken(placements) < kDenseShare * duration) {
            const auto pick = static_cast<std::size_t>(
                draws.Uniform(0.0, static_cast<double>(recipe.fill.size())));
            const auto at = static_cast<std::ptrdiff_t>(
                draws.Uniform(static_cast<double>(recipe.fixedLeading),
                              static_cast<double>(placements.size()) + 1.0));
            placements.insert(
                placements.begin() +
                    std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(placements.size())),
                Situation(recipe.fill[std::min(pick, recipe.fill.size() - 1)], draws, scale));
            fits = LayOut(placements, duration, settings.dense, draws);
        }
        if (fits) {
            break;
        }
        if (attempt == kLayoutAttempts) {
            throw std::invalid_argument("the peaks of a simulated LC run do not fit in its " +
                                        std::to_string(settings.scans) + " scans");
        }
    }
    // Heights were drawn in the noise at the trace's mean baseline: scale each to the noise at its
    // own apex.
    for (Placement& p : placements) {
        const double apex = p.at + p.profiles.front().ApexSeconds();
        const double factor =
            recipe.noise.Deviation(recipe.baseline(apex, duration), 0.0) / recipe.noiseAtBaseline;
        for (ElutionProfile& profile : p.profiles) {
            profile = profile.WithHeight(profile.Height() * factor);
        }
        p.rampSlope *= factor;
    }

    const auto baselineAt = [&](double t) {
        double baseline = recipe.baseline(t, duration);
        for (const Placement& p : placements) {
            baseline += p.Ramp(t);
        }
        return baseline;
    };
    SimulatedTrace trace;
    const std::size_t scans = seconds.size();
    trace.minutes.resize(scans);
    trace.intensities.resize(scans);
    trace.baseline.resize(scans);
    trace.signal.resize(scans);
    trace.baselineNoise.resize(scans);
    for (std::size_t i = 0; i < scans; ++i) {
        const double t = seconds[i];
        const double baseline = baselineAt(t);
        double signal = 0.0;
        for (const Placement& p : placements) {
            for (const ElutionProfile& profile : p.profiles) {
                signal += profile.At(t - p.at);
            }
        }
        trace.minutes[i] = t / kSecondsPerMinute;
        trace.baseline[i] = baseline;
        trace.signal[i] = signal;
        trace.baselineNoise[i] = recipe.noise.Deviation(baseline, 0.0);
        trace.intensities[i] =
            baseline + signal + recipe.noise.Deviation(baseline, signal) * draws.Normal();
    }
    for (const Placement& p : placements) {
        for (const ElutionProfile& profile : p.profiles) {
            const double apex = profile.ApexSeconds() + p.at;
            const double baseline = baselineAt(apex);
            const double fwhmScans = FractionalScan(seconds, profile.TrailingHalfHeight() + p.at) -
                                     FractionalScan(seconds, profile.LeadingHalfHeight() + p.at);
            trace.peaks.push_back({p.role, apex / kSecondsPerMinute, FractionalScan(seconds, apex),
                                   profile.Height(), profile.AreaSeconds(), fwhmScans,
                                   profile.Sigma() > 0 ? profile.Tau() / profile.Sigma() : 0.0,
                                   recipe.noise.Deviation(baseline, 0.0)});
        }
    }
    std::sort(trace.peaks.begin(), trace.peaks.end(),
              [](const TruePeak& a, const TruePeak& b) { return a.apexMinutes < b.apexMinutes; });
    trace.noise = recipe.noiseAtBaseline;
    return trace;
}

// The TIC sums many points: a high baseline, drifting by 30 % over the run.
TraceRecipe TicRecipe() {
    TraceRecipe recipe;
    recipe.roles = {PeakRole::Tall,  PeakRole::Narrow, PeakRole::BroadTailing, PeakRole::Pair,
                    PeakRole::Slope, PeakRole::Small,  PeakRole::Small};
    recipe.baseline = [](double t, double duration) { return 2.0e5 * (0.85 + 0.3 * t / duration); };
    recipe.denseRoles = {PeakRole::Chain, PeakRole::Step, PeakRole::RampCluster};
    recipe.fill = {PeakRole::Tall,  PeakRole::Small, PeakRole::Pair,
                   PeakRole::Chain, PeakRole::Slope, PeakRole::BroadTailing};
    recipe.noise = {150.0, 0.5, 1e-3};
    recipe.noiseAtBaseline = recipe.noise.Deviation(2.0e5, 0.0);
    return recipe;
}

// A single mass: a low baseline falling exponentially from ten times its end level, with the
// curved-baseline peaks on its steep first third.
TraceRecipe MassRecipe() {
    TraceRecipe recipe;
    recipe.roles = {PeakRole::CurvedBaseline, PeakRole::CurvedBaseline, PeakRole::Tall,
                    PeakRole::Narrow, PeakRole::Small};
    recipe.fixedLeading = 2;
    recipe.denseRoles = {PeakRole::Chain};
    recipe.fill = {PeakRole::Tall, PeakRole::Small, PeakRole::Pair, PeakRole::Narrow};
    recipe.baseline = [](double t, double duration) {
        return 2.0e3 + 1.8e4 * std::exp(-4.0 * t / duration);
    };
    recipe.noise = {30.0, 0.5, 0.0};
    recipe.noiseAtBaseline = recipe.noise.Deviation(6.0e3, 0.0);
    return recipe;
}

}  // namespace

std::string_view RoleName(PeakRole role) {
    switch (role) {
        case PeakRole::Tall:
            return "tall";
        case PeakRole::Narrow:
            return "narrow";
        case PeakRole::BroadTailing:
            return "broad tailing";
        case PeakRole::Pair:
            return "pair";
        case PeakRole::Slope:
            return "slope";
        case PeakRole::Small:
            return "small";
        case PeakRole::CurvedBaseline:
            return "curved baseline";
        case PeakRole::Chain:
            return "chain";
        case PeakRole::Step:
            return "step";
        case PeakRole::RampCluster:
            return "ramp cluster";
    }
    return "?";
}

LcRunSettings DenseLcRunSettings() {
    LcRunSettings settings;
    settings.scans = 3000;
    settings.dense = true;
    return settings;
}

LcRun SimulateLcRun(const LcRunSettings& settings, std::uint64_t seed) {
    Draws draws(seed);
    LcRun run;
    run.tic = Simulate(TicRecipe(), settings, draws);
    run.mass = Simulate(MassRecipe(), settings, draws);
    return run;
}

double FractionalScan(std::span<const double> times, double t) {
    const auto above = std::upper_bound(times.begin(), times.end(), t);
    if (above == times.begin()) {
        return 0.0;
    }
    if (above == times.end()) {
        return static_cast<double>(times.size() - 1);
    }
    const auto i = static_cast<std::size_t>(above - times.begin()) - 1;
    return static_cast<double>(i) + (t - times[i]) / (times[i + 1] - times[i]);
}

}  // namespace hostkit::simulator
