#pragma once

// Traces of the example acquisitions, as the integration library reads them.

#include <filesystem>
#include <vector>

#include "hostkit/Acquisition.h"
#include "hostkit/Trace.h"

namespace hostkit::trelmo::testing {

inline const std::filesystem::path kExampleDir = "/usr/share/doc/openms/examples";

struct PlainTrace {
    std::vector<double> times;
    std::vector<double> values;
};

inline PlainTrace ReadTrace(const std::filesystem::path& file, int function, TraceKind kind) {
    Acquisition& acquisition = Acquisition::Open(file);
    TraceRequest request;
    request.kind = kind;
    PlainTrace trace;
    for (const TracePoint& point : BuildTrace(acquisition, function, request)) {
        trace.times.push_back(point.timeMinutes);
        trace.values.push_back(point.intensity);
    }
    return trace;
}

inline int FunctionCount(const std::filesystem::path& file) {
    return Acquisition::Open(file).FunctionCount();
}

// The points of the trace from `from` to `to` minutes.
inline PlainTrace Cut(const PlainTrace& trace, double from, double to) {
    PlainTrace part;
    for (std::size_t i = 0; i < trace.times.size(); ++i) {
        if (trace.times[i] >= from && trace.times[i] <= to) {
            part.times.push_back(trace.times[i]);
            part.values.push_back(trace.values[i]);
        }
    }
    return part;
}

}  // namespace hostkit::trelmo::testing
