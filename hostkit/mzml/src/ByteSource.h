#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "AnonymousMemory.h"

namespace hostkit {

// Where the reader's bytes come from: the plain file, or for a gzip file a copy decompressed once,
// in memory when it is small enough to inflate whole, else into an anonymous temporary file (gone
// when the process ends, however it ends). Reads by position, from any thread. Every read first
// checks that the data file still has the size and modification time it had when it was opened,
// so a file rewritten during a run is an error naming it rather than a mix of old and new data.
class ByteSource {
  public:
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Fills `out` from `offset`; fewer bytes only at the end of the data. ReadError on failure.
    std::size_t ReadAt(std::uint64_t offset, std::span<char> out) const;
    // The size of the data: the plain file's, or the decompressed content's.
    std::uint64_t Size() const;

    static std::unique_ptr<ByteSource> Open(const std::filesystem::path& path);

  private:
    ByteSource(std::string path, int file, int data, const struct stat& opened, std::uint64_t size);
    ByteSource(std::string path, int file, AnonymousMemory inflated, const struct stat& opened);
    void CheckUnchanged() const;

    std::string path_;
    int file_ = -1;  // the data file as opened, watched for changes
    int data_ = -1;  // what is read when nothing is inflated: the file itself or its copy
    AnonymousMemory inflated_;
    struct stat opened_ {};
    std::uint64_t size_ = 0;
};

// A gzip copy when the file starts with the gzip magic bytes, else the plain file.
inline std::unique_ptr<ByteSource> OpenByteSource(const std::filesystem::path& path) {
    return ByteSource::Open(path);
}

}  // namespace hostkit
