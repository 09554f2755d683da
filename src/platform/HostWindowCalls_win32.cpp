/*
 * Converts between the program's 32-bit handle numbers and the system's pointer-typed handles
 * around each window or memory-block call.
 */
#include "platform/HostWindowCalls.h"

#include <windows.h>

#include <cstdint>

namespace msexport::platform {

// Handles are pointers, so a 64-bit build stops here rather than losing their upper halves in the
// casts below.
static_assert(sizeof(HWND) == sizeof(WindowHandle) && sizeof(HGLOBAL) == sizeof(MemoryHandle),
              "the host's libraries exchange window and memory handles as 32-bit values");

WindowHandle ActiveWindow() {
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(GetActiveWindow()));
}

void* LockMemoryBlock(MemoryHandle handle) {
    return GlobalLock(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(handle)));
}

void UnlockMemoryBlock(MemoryHandle handle) {
    GlobalUnlock(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(handle)));
}

std::size_t MemoryBlockSize(MemoryHandle handle) {
    return GlobalSize(reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(handle)));
}

}  // namespace msexport::platform
