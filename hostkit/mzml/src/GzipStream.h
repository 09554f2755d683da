#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct inflate_state;

namespace hostkit {

// The content of a gzip file, inflated as a stream in the order it was written: every member in
// turn, each one's checksum checked. Data after the last member that is not another member is
// ignored, as gzip's own readers do. One thread at a time.
class GzipStream {
  public:
    // `file` stays the caller's; `path` names the file in messages.
    GzipStream(int file, std::string path);
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // Fills as much of `out` as the stream gives; 0 only at the end of the content. ReadError
    // "<path>: broken gzip stream: <cause>" when the stream is damaged or cut short.
    std::size_t Read(std::span<char> out);

  private:
    bool RefillInput();
    bool StartNextMember();
    [[noreturn]] void Fail(const std::string& cause) const;

    int file_;
    std::string path_;
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<std::uint8_t[]> input_;
    std::uint64_t inputOffset_ = 0;  // of the next byte to read from the file
    bool inputAtEnd_ = false;
    bool finished_ = false;
};

}  // namespace hostkit
