#pragma once

#include <span>
#include <vector>

#include "hostkit/Acquisition.h"
#include "hostkit/Trace.h"

namespace hostkit {

// A trace as columns: the times and intensities of the points BuildTrace gives, one
// per scan of the function, scan 1 at position 0. Where the reader holds a column as it is, the
// trace is a view of it; else the column is held here. Valid as long as the acquisition, and a
// mass trace until the reader's next MassTrace.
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

// The columns of BuildTrace(acquisition, function, request), value for value. A long function's
// trace is much of what its user holds, so TIC, BPI and mass traces are the reader's own
// columns wherever the headers carry every value; ReadError as BuildTrace throws it.
TraceColumns ReadTraceColumns(Acquisition& acquisition, int function, const TraceRequest& request);

}  // namespace hostkit
