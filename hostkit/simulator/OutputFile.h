#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "Sha1.h"
#include "SpillFile.h"

namespace hostkit::simulator {

// The mzML file being written: buffered, with the byte offset of the next write (for the index)
// and a running SHA-1 of everything written until the checksum is taken.
class OutputFile {
  public:
    // Throws std::runtime_error naming the path when it cannot be created.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view text);
    // Appends everything `spill` holds, from its start.
    void Append(SpillFile& spill);
    std::uint64_t Offset() const { return offset_; }

    // Digest of every byte written so far, as lower-case hex; what is written after it is not
    // hashed.
    std::string TakeChecksum();

    // Flushes and closes; throws naming the path if any write failed.
    void Close();

  private:
    void Flush();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::uint64_t offset_ = 0;
    Sha1 hash_;
    bool hashing_ = true;
};

}  // namespace hostkit::simulator
