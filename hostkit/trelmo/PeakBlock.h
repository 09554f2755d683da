#pragma once

#include <cstdint>
#include <span>

#include "hostkit/TrelmoRecords.h"

namespace hostkit::trelmo {

// A movable global memory block holding the records back to back, unlocked and handed over by its
// handle; 0 (no block) for no records. The library never frees a block it handed out: the caller
// may lock it whenever it likes, and every block lives until the process ends. Throws
// std::runtime_error when the system has no memory for it.
std::uint32_t HandOverPeakBlock(std::span<const PeakRecord> records);

}  // namespace hostkit::trelmo
