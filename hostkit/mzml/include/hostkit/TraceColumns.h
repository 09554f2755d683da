#pragma once

#include <span>
#include <vector>

#include "hostkit/Acquisition.h"
#include "hostkit/Trace.h"

namespace hostkit {

// A trace as columns, one value per scan of the function, scan 1 first: views of the reader's
// columns where it holds them, else held here. Valid as long as the acquisition; a mass trace until
// the next MassTrace.
struct TraceColumns {
    std::span<const double> times;
    std::span<const double> intensities;
    std::vector<double> heldTimes;
    std::vector<double> heldIntensities;

    TraceColumns() = default;
    TraceColumns(const TraceColumns&) = delete;
    TraceColumns& operator=(const TraceColumns&) = delete;
    TraceColumns(TraceColumns&&) = default;
    TraceColumns& operator=(TraceColumns&&) = default;
};

// The columns of BuildTrace(acquisition, function, request), value for value, and its ReadError.
// TIC, BPI and mass traces are views of the reader's own columns where the headers carry every
// value, so a long trace is not held twice.
TraceColumns ReadTraceColumns(Acquisition& acquisition, int function, const TraceRequest& request);

}  // namespace hostkit
