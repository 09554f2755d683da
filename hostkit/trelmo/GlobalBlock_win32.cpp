#include "GlobalBlock.h"

#include <windows.h>

namespace hostkit::trelmo {
namespace {

// Handles are pointer-sized on Windows but 32-bit values on the library's 32-bit target.
HGLOBAL AsHandle(std::uint32_t handle) {
    return reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(handle));
}

}  // namespace

std::uint32_t AllocateGlobalBlock(std::size_t bytes) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GlobalAlloc(GHND, bytes)));
}

void* LockGlobalBlock(std::uint32_t handle) {
    return GlobalLock(AsHandle(handle));
}

void UnlockGlobalBlock(std::uint32_t handle) {
    GlobalUnlock(AsHandle(handle));
}

}  // namespace hostkit::trelmo
