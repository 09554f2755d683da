#pragma once

#include "hostkit/Trace.h"
#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// The reader's request for the trace a descriptor names. Mass kinds take the windows from the
// slots; the analog kind is always channel 1 (the descriptor has no room for a channel). A kind
// outside 0..4, or mass slots that do not decode, is a ReadError naming the problem.
TraceRequest RequestFromDescriptor(const ChroDesc& descriptor);

}  // namespace hostkit::trelmo
