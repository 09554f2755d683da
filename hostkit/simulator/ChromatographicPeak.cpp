/*
 * Evaluates Gaussian elution peaks over time in minutes and supplies them, parsed from a
 * four-field text or taken from a built-in set, with parsing refusing the widths that would break
 * the division by sigma.
 */
#include "ChromatographicPeak.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "NumberText.h"

namespace hostkit::simulator {

namespace {

// FWHM = 2 sqrt(2 ln 2) sigma.
constexpr double kFwhmPerSigma = 2.3548200450309493;

}  // namespace

double ChromatographicPeak::SigmaMinutes() const {
    return fwhmMinutes / kFwhmPerSigma;
}

double ChromatographicPeak::ProfileAt(double minutes) const {
    const double z = (minutes - apexMinutes) / SigmaMinutes();
    // Half a width from the apex z is about 1.1774, and exp(-0.6931) gives 0.5, as a full width at
    // half maximum demands.
    return std::exp(-0.5 * z * z);
}

ChromatographicPeak ParseChromatographicPeak(std::string_view text) {
    std::array<double, 4> fields{};
    std::string_view rest = text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t comma = rest.find(',');
        const bool last = i + 1 == fields.size();
        // Every field but the last must be followed by a comma and the last must not: "1,2,3"
        // fails at the third field, "1,2,3,4,5" at the fourth.
        if (last != (comma == std::string_view::npos)) {
            throw std::invalid_argument("peak '" + std::string(text) +
                                        "' is not APEX,HEIGHT,FWHM,MZ");
        }
        // For the last field comma is npos, so substr takes all that remains.
        fields[i] = ParseDouble(rest.substr(0, comma), "peak '" + std::string(text) + "'");
        rest = last ? std::string_view() : rest.substr(comma + 1);
    }
    const ChromatographicPeak peak{fields[0], fields[1], fields[2], fields[3]};
    if (peak.apexMinutes < 0 || peak.height < 0 || peak.fwhmMinutes <= 0 || peak.mz <= 0) {
        throw std::invalid_argument("peak '" + std::string(text) +
                                    "' needs apex >= 0, height >= 0, FWHM > 0 and m/z > 0");
    }
    return peak;
}

std::vector<ChromatographicPeak> DefaultPeaks() {
    return {
        {1.50, 2.0e5, 0.12, 44.0}, {3.00, 8.0e4, 0.15, 128.1}, {4.20, 1.5e5, 0.10, 44.0},
        {4.45, 6.0e4, 0.10, 44.0}, {6.00, 1.0e5, 0.20, 301.2}, {7.50, 5.0e4, 0.25, 44.0},
    };
}

}  // namespace hostkit::simulator
