/*
 * Takes a private anonymous mapping from the system, advises it towards huge pages and hands it
 * from owner to owner, with a null pointer standing for no mapping.
 */
#include "AnonymousMemory.h"

#include <sys/mman.h>

#include <utility>

namespace hostkit {

AnonymousMemory::AnonymousMemory(std::size_t size) {
    if (size == 0) {
        return;
    }
    void* mapping =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The members stay null and zero, so a refusal shows as empty memory, not as an exception.
    if (mapping == MAP_FAILED) {
        return;
    }
    // Advice only: without it the memory is the same, in small pages faulted in one by one.
    static_cast<void>(::madvise(mapping, size, MADV_HUGEPAGE));
    // Comes after the huge page advice, so that the pages populated here can already be huge ones.
    static_cast<void>(::madvise(mapping, size, MADV_POPULATE_WRITE));
    data_ = static_cast<char*>(mapping);
    size_ = size;
}

AnonymousMemory::~AnonymousMemory() {
    Release();
}

// The source is left empty, so its destructor does not unmap the same range again.
AnonymousMemory::AnonymousMemory(AnonymousMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

AnonymousMemory& AnonymousMemory::operator=(AnonymousMemory&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void AnonymousMemory::Release() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }
}

}  // namespace hostkit
