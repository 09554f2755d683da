#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace hostkit::trelmo {

// The k-th smallest of a window's values (0-based, k below their count), for windows that follow
// one another and share most of their values, so that the last window's k-th is a good guess of
// the next one's. One pass without branches counts the values below a band around the guess and
// gathers those inside it; only the band is then ordered. Where the k-th lies outside the band, or
// there is no guess (0), all of the values are. Either way the result is exactly the k-th.
class WindowSelection {
  public:
    double KthSmallest(std::span<const double> values, std::size_t k, double guess);

  private:
    std::vector<double> scratch_;  // kept between windows: no allocation per window
};

}  // namespace hostkit::trelmo
