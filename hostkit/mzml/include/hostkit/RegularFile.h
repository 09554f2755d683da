#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace hostkit {

// Opens `path` for reading and returns its descriptor and status, if it is a regular file. Anything
// else is refused at once: a FIFO would block the open until a writer comes, and a device such as
// /dev/zero never ends. ReadError "<path>: cannot open: <system cause>" or "<path>: not a regular
// file (a FIFO)".
int OpenRegularFile(const std::string& path, struct stat& status);

// Fills `out` from `offset` of the open file; fewer bytes only at its end. ReadError naming `path`
// with the system's cause when a read fails.
std::size_t ReadAt(int descriptor, std::uint64_t offset, std::span<char> out,
                   const std::string& path);

// A file opened by OpenRegularFile, read by position.
class RegularFile {
  public:
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    const std::string& Path() const { return path_; }
    std::uint64_t Size() const { return size_; }
    // A second descriptor of the same open file, for a reader that takes ownership of it.
    int DuplicateDescriptor() const;

    // Fills `out` from `offset`; fewer bytes only at the end of the file. ReadError with the
    // system's cause when a read fails.
    std::size_t ReadAt(std::uint64_t offset, std::span<char> out) const;

  private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace hostkit
