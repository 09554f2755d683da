#pragma once

#include <cstdint>

namespace msexport::platform {

// Handles travel to and from the host's libraries as 32-bit values on every target.
using WindowHandle = std::uint32_t;
using MemoryHandle = std::uint32_t;

// The window the integration library is given as owner; the program shows none of its own.
WindowHandle ActiveWindow();

// The address of a memory block handed back by the integration library, or null when the handle
// locks to nothing.
void* LockMemoryBlock(MemoryHandle handle);
void UnlockMemoryBlock(MemoryHandle handle);

}  // namespace msexport::platform
