#pragma once

// The system's global memory blocks, addressed by the 32-bit handles the integration interface
// passes. Windows has them itself; on Linux they come from the project's winmem library, which the
// program links too, so both sides see one handle table. One source file per system.

#include <cstddef>
#include <cstdint>

namespace hostkit::trelmo {

// A zero-filled movable block; 0 when there is no memory for it.
std::uint32_t AllocateGlobalBlock(std::size_t bytes);

// The block's first byte, or null for a handle that is no block.
void* LockGlobalBlock(std::uint32_t handle);

void UnlockGlobalBlock(std::uint32_t handle);

}  // namespace hostkit::trelmo
