#pragma once

#include <cstdint>

#include "run/DataFileRef.h"

namespace msexport {

// The operations of the host-link library, each bound at its first call.

// Fills the reference of the data file that the host's sample list designates.
std::int32_t HostCurrentDataFile(DataFileRef& reference);

}  // namespace msexport
