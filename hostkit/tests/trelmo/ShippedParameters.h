#pragma once

// The parameter set shipped as ChrIntegrate.params, as PeakLoadParams would load it.

#include <fstream>
#include <sstream>
#include <string>

#include "ParameterSet.h"

namespace hostkit::trelmo::testing {

inline IntegrationParams ShippedParameters(const char* path = TRELMO_EXAMPLE_PARAMS) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!(text << in.rdbuf())) {
        throw ParameterError(std::string("cannot read ") + path);
    }
    return ParseParameterSet(text.str(), "ChrIntegrate");
}

}  // namespace hostkit::trelmo::testing
