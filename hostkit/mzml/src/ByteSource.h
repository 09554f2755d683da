#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace hostkit {

// Where the reader's bytes come from: a plain file read by position, or a gzip stream read
// forwards (a backward jump starts the stream again).
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Fills `out` from `offset`; fewer bytes only at the end of the data. ReadError on failure.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<char> out) = 0;
    // The plain file's size; nothing for a compressed stream, whose size shows only at its end.
    virtual std::optional<std::uint64_t> Size() const = 0;
};

// A gzip stream when the file starts with the gzip magic bytes, else the plain file.
std::unique_ptr<ByteSource> OpenByteSource(const std::filesystem::path& path);

}  // namespace hostkit
