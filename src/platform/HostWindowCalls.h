#pragma once

#include <cstddef>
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
// The bytes the block holds; 0 for a handle that names no block.
std::size_t MemoryBlockSize(MemoryHandle handle);

}  // namespace msexport::platform
