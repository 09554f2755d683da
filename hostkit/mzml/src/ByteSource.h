#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "InflatedCopy.h"

namespace hostkit {

// The reader's bytes: the plain file, or a gzip file's content, inflated once on a thread of its
// own while the reader reads what has arrived. Reads by position, from any thread. Each read checks
// the file's size and modification time first, so a file rewritten during a run is an error, never
// a mix of old and new data.
class ByteSource {
  public:
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Fills `out` from `offset`; fewer bytes only at the end of the data. ReadError on failure.
    std::size_t ReadAt(std::uint64_t offset, std::span<char> out) const;
    // The size of the data. For a gzip file this waits for the whole content, and is a ReadError
    // when its stream is damaged.
    std::uint64_t Size() const;
    // The size when it is known without waiting.
    std::optional<std::uint64_t> KnownSize() const;
    // A gzip file's content arrives in order: read it from the start, not through an index at its
    // end.
    bool Streamed() const { return inflated_ != nullptr; }

    static std::unique_ptr<ByteSource> Open(const std::filesystem::path& path);

  private:
    ByteSource(std::string path, int file, const struct stat& opened);
    void CheckUnchanged() const;

    std::string path_;
    int file_ = -1;  // the data file as opened, watched for changes
    struct stat opened_ {};
    std::unique_ptr<InflatedCopy> inflated_;  // a gzip file's content, else null
};

// A gzip file's content when the file starts with the gzip magic bytes, else the plain file.
inline std::unique_ptr<ByteSource> OpenByteSource(const std::filesystem::path& path) {
    return ByteSource::Open(path);
}

}  // namespace hostkit
