#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The peaks of one trace of one function, as PeakFindInTrace hands them over.
struct TracePeaks {
    std::string trace;  // "TIC", "BPI" or the mass text
    int function = 0;   // 1-based
    std::vector<PeakRecord> records;
};

// The traces the trace file lists, in its order.
const std::vector<std::string>& ListedTraces();

// The peaks of every listed trace of every function of the acquisition, trace by trace and within
// a trace function by function: the same search on the same trace as PeakFindInTrace.
std::vector<TracePeaks> ListPeaks(const std::filesystem::path& acquisition,
                                  const IntegrationParams& params);

// The listing as one JSON document (hostkit/trelmo/README.md).
std::string PeakListingJson(const std::filesystem::path& acquisition, const std::string& setName,
                            const std::vector<TracePeaks>& listing);

}  // namespace hostkit::trelmo
