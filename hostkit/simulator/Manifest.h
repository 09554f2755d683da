#pragma once

#include "AcquisitionModel.h"
#include "MzmlWriter.h"
#include "SimulationOptions.h"

namespace hostkit::simulator {

// Mass window of the mass-44 trace, the nominal-mass window of the text "44".
constexpr double kMass44Low = 43.5;
constexpr double kMass44High = 44.5;

// Writes the JSON manifest of what the file holds: per function its scans and their retention
// times, per peak its apex, width and the noise-free height it gives at its apex in the mass-44
// trace, the TIC and the base peak trace, and the mean noise those traces sit on.
// Throws std::runtime_error naming the path.
void WriteManifest(const SimulationOptions& options, const AcquisitionModel& model,
                   const WrittenFile& written);

}  // namespace hostkit::simulator
