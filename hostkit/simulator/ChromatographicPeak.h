#pragma once

#include <string_view>
#include <vector>

namespace hostkit::simulator {

// One compound's elution: a Gaussian in time of the given height, carried by a single ion.
struct ChromatographicPeak {
    double apexMinutes = 0.0;
    double height = 0.0;       // intensity of the ion's point at the apex, in function 1
    double fwhmMinutes = 0.0;  // full width at half maximum
    double mz = 0.0;

    double SigmaMinutes() const;
    // Height-relative elution profile: 1 at the apex.
    double ProfileAt(double minutes) const;
};

// "APEX,HEIGHT,FWHM,MZ", e.g. "1.5,2e5,0.12,44". Throws std::invalid_argument naming the text.
ChromatographicPeak ParseChromatographicPeak(std::string_view text);

// Well separated peaks over 0..10 min, four of them on m/z 44 (two close together), so that the
// default file exercises TIC, base peak and mass-44 traces alike.
std::vector<ChromatographicPeak> DefaultPeaks();

}  // namespace hostkit::simulator
