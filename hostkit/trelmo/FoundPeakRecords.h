#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "FoundPeak.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The records of a trace's peaks, numbered from 1 in order; `scans` gives the scan number of each
// trace position.
std::vector<PeakRecord> ToPeakRecords(std::span<const FoundPeak> peaks,
                                      std::span<const std::int32_t> scans);

// The same for a trace of consecutive scans, the first at position 0.
std::vector<PeakRecord> ToPeakRecords(std::span<const FoundPeak> peaks, std::int32_t firstScan);

}  // namespace hostkit::trelmo
