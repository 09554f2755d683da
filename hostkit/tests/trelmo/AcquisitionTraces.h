/*
 * Opens an acquisition file and turns one function's trace of the requested kind into parallel
 * vectors of times in minutes and intensities; a second helper reports how many functions the file
 * has.
 */
#pragma once

// Traces of the example acquisitions, as the integration library reads them.

#include <filesystem>
#include <vector>

#include "PeakLocality.h"
#include "hostkit/Acquisition.h"
#include "hostkit/Trace.h"

namespace hostkit::trelmo::testing {

inline const std::filesystem::path kExampleDir = "/usr/share/doc/openms/examples";

inline PlainTrace ReadTrace(const std::filesystem::path& file, int function, TraceKind kind) {
    Acquisition& acquisition = Acquisition::Open(file);
    TraceRequest request;
    request.kind = kind;
    PlainTrace trace;
    for (const TracePoint& point : BuildTrace(acquisition, function, request)) {
        // Both vectors grow together, so times[i] and values[i] describe the same point.
        trace.times.push_back(point.timeMinutes);
        trace.values.push_back(point.intensity);
    }
    return trace;
}

inline int FunctionCount(const std::filesystem::path& file) {
    return Acquisition::Open(file).FunctionCount();
}

}  // namespace hostkit::trelmo::testing
