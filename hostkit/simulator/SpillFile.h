#pragma once

#include <cstddef>
#include <cstdio>

namespace hostkit::simulator {

// An anonymous temporary file, gone when closed. It carries what the writer learns while the
// spectra stream out but needs only afterwards (the chromatograms' samples and texts), so that
// memory does not grow with the number of scans.
class SpillFile {
  public:
    SpillFile();
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    void Write(const void* data, std::size_t size);
    void Rewind();
    // Up to `size` bytes; 0 at the end.
    std::size_t Read(void* data, std::size_t size);

  private:
    std::FILE* file_;
};

}  // namespace hostkit::simulator
