#pragma once

#include <cstddef>

namespace hostkit {

// Writable memory of its own mapping, not zero-filled by the program: what is written into it at
// once (an inflated file) pays neither a zero-fill nor a page fault per 4 KiB, since the mapping
// asks for huge pages. Empty (Data() null) when the system refuses it. Move-only.
class AnonymousMemory {
  public:
    AnonymousMemory() = default;
    explicit AnonymousMemory(std::size_t size);
    ~AnonymousMemory();
    AnonymousMemory(AnonymousMemory&& other) noexcept;
    AnonymousMemory& operator=(AnonymousMemory&& other) noexcept;
    AnonymousMemory(const AnonymousMemory&) = delete;
    AnonymousMemory& operator=(const AnonymousMemory&) = delete;

    char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

  private:
    void Release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace hostkit
