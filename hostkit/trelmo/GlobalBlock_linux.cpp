/*
 * Forwards each call to the platform's global memory functions; the handles pass through without a
 * cast.
 */
#include "GlobalBlock.h"

#include "platform/GlobalMemoryApi.h"

namespace hostkit::trelmo {

std::uint32_t AllocateGlobalBlock(std::size_t bytes) {
    return GlobalAlloc(GHND, bytes);
}

void* LockGlobalBlock(std::uint32_t handle) {
    return GlobalLock(handle);
}

void UnlockGlobalBlock(std::uint32_t handle) {
    GlobalUnlock(handle);
}

}  // namespace hostkit::trelmo
