#pragma once

namespace hostkit::simulator {

// An exponentially modified Gaussian elution profile (a Gaussian when tau is 0), scaled so that
// its own maximum is `height`. Times in seconds. The apex, area and width at half height are those
// of this profile alone, whatever else elutes beside it.
class ElutionProfile {
  public:
    // `location` is the Gaussian's centre: the apex lies later by up to about tau.
    ElutionProfile(double location, double sigma, double tau, double height);

    [[nodiscard]] double At(double seconds) const;
    [[nodiscard]] ElutionProfile WithHeight(double height) const {
        return {location_, sigma_, tau_, height};
    }
    // The same profile, later by `seconds`.
    [[nodiscard]] ElutionProfile MovedBy(double seconds) const {
        return {location_ + seconds, sigma_, tau_, height_};
    }
    [[nodiscard]] double ApexSeconds() const { return apex_; }
    [[nodiscard]] double Height() const { return height_; }
    [[nodiscard]] double AreaSeconds() const { return height_ / densityAtApex_; }
    [[nodiscard]] double LeadingHalfHeight() const { return halfLeft_; }  // seconds
    [[nodiscard]] double TrailingHalfHeight() const { return halfRight_; }
    [[nodiscard]] double FwhmSeconds() const { return halfRight_ - halfLeft_; }
    [[nodiscard]] double Sigma() const { return sigma_; }
    [[nodiscard]] double Tau() const { return tau_; }

  private:
    [[nodiscard]] double Density(double seconds) const;  // integrates to 1

    double location_;
    double sigma_;
    double tau_;
    double height_;
    double apex_ = 0.0;
    double densityAtApex_ = 1.0;
    double halfLeft_ = 0.0;
    double halfRight_ = 0.0;
};

// The Gaussian sigma and tau of a profile whose width at half height is `fwhmSeconds` and whose
// tau is `tauPerSigma` sigmas.
struct ProfileShape {
    double sigma;
    double tau;
};
ProfileShape ShapeForWidth(double fwhmSeconds, double tauPerSigma);

}  // namespace hostkit::simulator
