#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "Sha1.h"
#include "SpillFile.h"

namespace hostkit::simulator {

// The mzML file being written: buffered, with the byte offset of the next write (for the index)
// and a running SHA-1 of everything written until the checksum is taken. A second thread hashes
// and writes each full buffer while the next one fills, so neither waits for the other.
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

    // Lower-case hex digest of every byte written so far; later writes are not hashed.
    std::string TakeChecksum();

    // Flushes and closes; throws naming the path if any write failed.
    void Close();

  private:
    void Flush();
    void WaitUntilDrained();
    void Drain();
    void StopDraining();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::string filling_;
    std::uint64_t offset_ = 0;
    bool hashing_ = true;

    // Shared with the draining thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string draining_;
    bool drainPending_ = false;
    bool drainHashes_ = true;
    bool stopping_ = false;
    int writeError_ = 0;
    Sha1 hash_;  // touched by the draining thread only while a drain is pending

    std::thread drainer_;
};

}  // namespace hostkit::simulator
