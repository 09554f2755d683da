#pragma once

#include <cstddef>

namespace hostkit {

// Writable memory of its own mapping, asking for huge pages: an inflated file written into it at
// once pays no zero-fill and no fault per 4 KiB. Empty (Data() null) when the system refuses.
// Move-only.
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
