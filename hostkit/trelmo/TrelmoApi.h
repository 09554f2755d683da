#pragma once

// The integration library's operations, as the host's programs call them.

#include <cstdint>

#include "hostkit/HostCall.h"
#include "hostkit/HostRecords.h"
#include "hostkit/TrelmoRecords.h"

// Fills the block with the parameter set <host directory>/integration/<name>.params. Result 0.
// A name that is no plain file name, a missing set, an unknown key or a value out of range ends
// the process: "Trelmo: PeakLoadParams: <cause>" on stderr, exit status 3.
HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL PeakLoadParams(const char* name,
                                                        hostkit::IntegrationParams* block);

// Finds the peaks of the trace the descriptor names, in the function the reference selects, of
// the data file the reference names. On return *handle is a global memory block of *count peak
// records (handle 0 and count 0 when there is no peak) and *spare the number of candidate apexes
// before any test. `window` (the owner window) is not used: the library shows nothing. The three
// trailing arguments are reserved and must be 0. Result 0. Any failure ends the process as
// PeakLoadParams does, with nothing written through the outputs.
HOSTKIT_EXPORT std::int16_t HOSTKIT_CALL
PeakFindInTrace(std::uint32_t window, hostkit::DataFileRef* reference,
                hostkit::ChroDesc* descriptor, std::uint32_t* handle, std::int32_t* count,
                std::int32_t* spare, hostkit::IntegrationParams* params, std::int32_t reserved1,
                std::int32_t reserved2, std::int32_t reserved3);
