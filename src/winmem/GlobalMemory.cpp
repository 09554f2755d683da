// The memory-block calls of Windows for Linux builds: blocks addressed by 32-bit handles, as the
// integration library's interface passes them, with lock counts kept per block.

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/GlobalMemoryApi.h"

#define WINMEM_EXPORT __attribute__((visibility("default")))

namespace {

struct Block {
    std::unique_ptr<std::byte[]> bytes;
    std::size_t size = 0;  // as asked for, which a zero-byte block reports too
    std::uint32_t locks = 0;
};

struct HandleTable {
    std::mutex mutex;
    std::vector<Block> blocks;  // handle h lives at index h - 1; a freed slot has no bytes
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

Block* Find(HandleTable& table, std::uint32_t handle) {
    if (handle == 0 || handle > table.blocks.size()) {
        return nullptr;
    }
    Block& block = table.blocks[handle - 1];
    return block.bytes ? &block : nullptr;
}

}  // namespace

extern "C" {

WINMEM_EXPORT std::uint32_t GlobalAlloc(std::uint32_t flags, std::size_t bytes) {
    HandleTable& table = Table();
    const std::lock_guard lock(table.mutex);
    if (table.blocks.size() >= UINT32_MAX - 1) {
        return 0;
    }
    // A zero-byte request still gets a distinct block, so its handle stays valid until freed.
    std::unique_ptr<std::byte[]> storage(new (std::nothrow) std::byte[bytes == 0 ? 1 : bytes]);
    if (!storage) {
        return 0;
    }
    if ((flags & GMEM_ZEROINIT) != 0) {
        std::memset(storage.get(), 0, bytes == 0 ? 1 : bytes);
    }
    table.blocks.push_back(Block{std::move(storage), bytes, 0});
    return static_cast<std::uint32_t>(table.blocks.size());
}

WINMEM_EXPORT void* GlobalLock(std::uint32_t handle) {
    HandleTable& table = Table();
    const std::lock_guard lock(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr) {
        return nullptr;
    }
    ++block->locks;
    return block->bytes.get();
}

WINMEM_EXPORT std::int32_t GlobalUnlock(std::uint32_t handle) {
    HandleTable& table = Table();
    const std::lock_guard lock(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr || block->locks == 0) {
        return 0;
    }
    --block->locks;
    return block->locks != 0 ? 1 : 0;
}

WINMEM_EXPORT std::uint32_t GlobalFree(std::uint32_t handle) {
    HandleTable& table = Table();
    const std::lock_guard lock(table.mutex);
    Block* block = Find(table, handle);
    if (block == nullptr) {
        return handle;  // Windows hands the handle back when it cannot free it
    }
    block->bytes.reset();
    block->locks = 0;
    return 0;
}

WINMEM_EXPORT std::size_t GlobalSize(std::uint32_t handle) {
    HandleTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const Block* block = Find(table, handle);
    return block != nullptr ? block->size : 0;
}

// No window of our own on Linux: the integration library gets no owner window.
WINMEM_EXPORT std::uint32_t GetActiveWindow(void) {
    return 0;
}

}  // extern "C"
