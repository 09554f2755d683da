#include "ElutionProfile.h"

#include <cmath>
#include <numbers>

namespace hostkit::simulator {
namespace {

// Below this tau/sigma the exponential changes the Gaussian by less than the doubles resolve.
constexpr double kLeastTauPerSigma = 1e-6;

// erfc(z) e^(z^2) for large z, where erfc underflows and the exponential overflows.
double ScaledErfc(double z) {
    if (z < 5.0) {
        return std::erfc(z) * std::exp(z * z);
    }
    const double r = 1.0 / (2.0 * z * z);
    return (1.0 - r * (1.0 - 3.0 * r * (1.0 - 5.0 * r))) / (z * std::sqrt(std::numbers::pi));
}

// Bisection for where a profile rising (or falling) through `level` between a and b crosses it.
template <class F>
double Crossing(F&& f, double a, double b, double level) {
    const bool risingFromA = f(a) < level;
    for (int i = 0; i < 200 && b - a > 1e-12 * (1.0 + std::abs(a)); ++i) {
        const double m = 0.5 * (a + b);
        ((f(m) < level) == risingFromA ? a : b) = m;
    }
    return 0.5 * (a + b);
}

}  // namespace

ElutionProfile::ElutionProfile(double location, double sigma, double tau, double height)
    : location_(location),
      sigma_(sigma),
      tau_(tau < kLeastTauPerSigma * sigma ? 0.0 : tau),
      height_(height) {
    // The density is unimodal: golden-section search between the centre and centre + tau.
    double a = location_ - sigma_;
    double b = location_ + tau_ + sigma_;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    for (int i = 0; i < 200 && b - a > 1e-13 * (1.0 + std::abs(a)); ++i) {
        const double c = b - g * (b - a);
        const double d = a + g * (b - a);
        if (Density(c) > Density(d)) {
            b = d;
        } else {
            a = c;
        }
    }
    apex_ = 0.5 * (a + b);
    densityAtApex_ = Density(apex_);
    const auto profile = [this](double t) { return Density(t) / densityAtApex_; };
    halfLeft_ = Crossing(profile, apex_ - 10.0 * sigma_, apex_, 0.5);
    halfRight_ = Crossing(profile, apex_, apex_ + 10.0 * sigma_ + 20.0 * tau_, 0.5);
}

double ElutionProfile::Density(double seconds) const {
    const double x = seconds - location_;
    if (tau_ == 0.0) {
        return std::exp(-0.5 * x * x / (sigma_ * sigma_)) /
               (sigma_ * std::sqrt(2.0 * std::numbers::pi));
    }
    // exp(s^2/2tau^2 - x/tau) erfc(z) / 2tau with z = (s/tau - x/s)/sqrt2, written as
    // exp(-x^2/2s^2) erfcx(z) / 2tau so that neither factor leaves the doubles' range.
    const double z = (sigma_ / tau_ - x / sigma_) / std::numbers::sqrt2;
    if (z < 0.0) {
        return std::exp(0.5 * sigma_ * sigma_ / (tau_ * tau_) - x / tau_) * std::erfc(z) /
               (2.0 * tau_);
    }
    return std::exp(-0.5 * x * x / (sigma_ * sigma_)) * ScaledErfc(z) / (2.0 * tau_);
}

double ElutionProfile::At(double seconds) const {
    return height_ * Density(seconds) / densityAtApex_;
}

ProfileShape ShapeForWidth(double fwhmSeconds, double tauPerSigma) {
    // The width grows with sigma at a fixed tau/sigma: scale a unit profile.
    const ElutionProfile unit(0.0, 1.0, tauPerSigma, 1.0);
    const double sigma = fwhmSeconds / unit.FwhmSeconds();
    return {sigma, tauPerSigma * sigma};
}

}  // namespace hostkit::simulator
