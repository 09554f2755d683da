#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "AnonymousMemory.h"

namespace hostkit {

// A gzip file's content, inflated once on a thread of its own while readers read what has arrived:
// indexing keeps pace with the inflating, and a reader that gives up early stops it too. The first
// part lives in memory when the whole is expected to fit, the rest in an anonymous temporary file.
// Reads by position, from any thread; a read of bytes not yet inflated waits for them. The
// inflating stays a bounded lead ahead of the furthest read.
class InflatedCopy {
  public:
    // Reads a duplicate of `file`, a gzip file of `compressedSize` bytes; `path` names it in
    // messages. Starts inflating at once.
    InflatedCopy(int file, std::string path, std::uint64_t compressedSize);
    ~InflatedCopy();
    InflatedCopy(const InflatedCopy&) = delete;
    InflatedCopy& operator=(const InflatedCopy&) = delete;

    // Fills `out` from `offset`; fewer bytes only at the end of the content. ReadError naming the
    // damage when the stream breaks before the bytes asked for.
    std::size_t ReadAt(std::uint64_t offset, std::span<char> out) const;
    // Waits for the whole content; ReadError when the stream is damaged anywhere.
    std::uint64_t Size() const;
    // The size once the content is complete, without waiting.
    std::optional<std::uint64_t> KnownSize() const;

  private:
    void Inflate() noexcept;
    void InflateAll();
    std::uint64_t InflateIntoMemory(class GzipStream& stream);
    void InflateIntoFile(class GzipStream& stream, std::uint64_t inflated);
    void Publish(std::uint64_t inflated, bool finished, std::exception_ptr failure = nullptr);
    // Waits until `end` bytes are inflated or the stream ends; what is inflated then.
    std::uint64_t WaitFor(std::uint64_t end) const;
    // Waits until a reader wants bytes within the lead of what is inflated; false to stop.
    bool WaitUntilWanted(std::uint64_t inflated);
    std::size_t CopyOut(std::uint64_t offset, std::span<char> out) const;
    void WriteToFile(const char* bytes, std::size_t count, std::uint64_t offset);

    std::string path_;
    std::uint64_t compressedSize_ = 0;
    int source_ = -1;         // the gzip file
    int file_ = -1;           // the content past the memory part, opened at the first byte it needs
    AnonymousMemory memory_;  // made by the inflating thread before it publishes a byte

    std::atomic<std::uint64_t> inflated_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    mutable std::condition_variable wanted_;
    mutable std::uint64_t furthestWanted_ = 0;  // the end of the furthest read that waited
    bool stop_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace hostkit
