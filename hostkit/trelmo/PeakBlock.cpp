/*
 * Copies peak records into a global memory block and returns its handle, with 0 meaning there was
 * nothing to hand over.
 */
#include "PeakBlock.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "GlobalBlock.h"

namespace hostkit::trelmo {

std::uint32_t HandOverPeakBlock(std::span<const PeakRecord> records) {
    if (records.empty()) {
        return 0;
    }
    const std::size_t bytes = records.size_bytes();
    const std::uint32_t handle = AllocateGlobalBlock(bytes);
    // A handle of 0 skips the lock, so a failed allocation and a failed lock end in the same
    // exception.
    void* base = handle != 0 ? LockGlobalBlock(handle) : nullptr;
    if (base == nullptr) {
        throw std::runtime_error("no memory for a block of " + std::to_string(records.size()) +
                                 " peaks (" + std::to_string(bytes) + " bytes)");
    }
    std::memcpy(base, records.data(), bytes);
    UnlockGlobalBlock(handle);
    return handle;
}

}  // namespace hostkit::trelmo
