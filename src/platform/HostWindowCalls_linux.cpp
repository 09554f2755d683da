/*
 * Passes each request straight to the matching call of GlobalMemoryApi.h, whose handles are
 * already 32-bit numbers here and need no conversion.
 */
#include "platform/HostWindowCalls.h"

#include "platform/GlobalMemoryApi.h"

namespace msexport::platform {

WindowHandle ActiveWindow() {
    return GetActiveWindow();
}

void* LockMemoryBlock(MemoryHandle handle) {
    return GlobalLock(handle);
}

void UnlockMemoryBlock(MemoryHandle handle) {
    GlobalUnlock(handle);
}

std::size_t MemoryBlockSize(MemoryHandle handle) {
    return GlobalSize(handle);
}

}  // namespace msexport::platform
