#pragma once

#include <cstdint>
#include <string>

#include "AcquisitionModel.h"
#include "SimulationOptions.h"

namespace hostkit::simulator {

struct WrittenFile {
    std::uint64_t bytes = 0;
    std::string sha1;  // the fileChecksum written
    std::int64_t spectra = 0;
    int chromatograms = 0;
};

// Writes the acquisition as indexed mzML 1.1 in one pass: spectra stream straight out, and
// memory holds, beyond one scan's arrays, only the byte offsets the index needs. The noise
// source is seeded from the options, so the bytes depend on nothing else.
// Throws std::runtime_error naming the failure.
WrittenFile WriteMzml(const SimulationOptions& options, const AcquisitionModel& model);

}  // namespace hostkit::simulator
