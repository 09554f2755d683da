#pragma once

#include <vector>

#include "hostkit/Acquisition.h"
#include "hostkit/Trace.h"

namespace hostkit::trelmo {

// A trace as the search takes it: the times and intensities of the points BuildTrace gives, one
// per scan of the function, scan 1 at position 0.
struct TraceColumns {
    std::vector<double> times;
    std::vector<double> intensities;
};

// The columns of BuildTrace(acquisition, function, request), value for value. TIC, BPI and mass
// traces go straight from the reader into them: the trace of points beside them would hold a long
// function's trace a third time over at once. ReadError as BuildTrace throws it.
TraceColumns ReadTraceColumns(Acquisition& acquisition, int function, const TraceRequest& request);

}  // namespace hostkit::trelmo
