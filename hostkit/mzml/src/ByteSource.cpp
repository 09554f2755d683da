#include "ByteSource.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "hostkit/ReadError.h"
#include "hostkit/RegularFile.h"

namespace hostkit {
namespace {

constexpr std::size_t kCopyChunk = 1U << 20;
// Gzip files whose content is at most this size are inflated whole in memory, larger ones as a
// stream, so memory stays bounded whatever the file's size.
constexpr std::size_t kWholeGzipLimit = 32U << 20;

std::string SystemCause() {
    return std::strerror(errno);
}

bool StartsWithGzipMagic(int descriptor) {
    unsigned char magic[2] = {};
    return ::pread(descriptor, magic, 2, 0) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

// An anonymous file in the temporary directory: no name from the start where the file system
// allows it, else unlinked at once, so nothing is left behind when the process is killed.
int OpenAnonymousFile(const std::string& path) {
    const std::string directory = std::filesystem::temp_directory_path().string();
    int descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        std::string name = directory + "/hostkit-XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) {
            ::unlink(name.c_str());
        }
    }
    if (descriptor < 0) {
        throw ReadError(path + ": cannot create a file in " + directory +
                        " for the decompressed data: " + SystemCause());
    }
    return descriptor;
}

void WriteAll(int descriptor, const char* bytes, std::size_t count, const std::string& path) {
    while (count > 0) {
        const ssize_t done = ::write(descriptor, bytes, count);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            throw ReadError(path + ": cannot keep the decompressed data: " + SystemCause());
        }
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
}

// gzread reports a stream cut short only through gzerror.
void CheckCleanEnd(gzFile stream, const std::string& path) {
    int code = Z_OK;
    const char* message = gzerror(stream, &code);
    if (code != Z_OK && code != Z_STREAM_END) {
        throw ReadError(path + ": broken gzip stream: " + message);
    }
}

// Reads the whole file into memory; empty when it cannot be read whole.
AnonymousMemory ReadWhole(int descriptor, std::size_t size) {
    AnonymousMemory out(size);
    if (out.Data() == nullptr) {
        return {};
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(descriptor, out.Data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return {};
        }
        done += static_cast<std::size_t>(got);
    }
    return out;
}

// A small gzip file of one member is inflated whole, several times faster than through a stream,
// into memory that the reads then copy from: writing it to a file and reading it back cost more
// than the inflate itself. Its trailer gives the size to inflate into (modulo 2^32, so a wrong
// guess only means the stream). Null when the file is larger, has several members, or is damaged
// (the stream then names the damage).
AnonymousMemory InflateWhole(int source, std::uint64_t size) {
    if (size < 18 || size > kWholeGzipLimit) {
        return {};
    }
    const AnonymousMemory packed = ReadWhole(source, static_cast<std::size_t>(size));
    if (packed.Data() == nullptr) {
        return {};
    }
    const auto* trailer = reinterpret_cast<const std::uint8_t*>(packed.Data() + packed.Size() - 4);
    std::size_t inflatedSize = 0;
    for (int i = 3; i >= 0; --i) {
        inflatedSize = (inflatedSize << 8U) | trailer[i];  // little-endian
    }
    if (inflatedSize == 0 || inflatedSize > kWholeGzipLimit) {
        return {};
    }
    AnonymousMemory inflated(inflatedSize);
    if (inflated.Data() == nullptr) {
        return {};
    }
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) {
        return {};
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result =
        libdeflate_gzip_decompress_ex(decompressor, packed.Data(), packed.Size(), inflated.Data(),
                                      inflatedSize, &consumed, &produced);
    libdeflate_free_decompressor(decompressor);
    if (result != LIBDEFLATE_SUCCESS || consumed != packed.Size() || produced != inflatedSize) {
        return {};
    }
    return inflated;
}

// Decompresses the whole gzip file (every member) into `target`.
void Decompress(int source, int target, const std::string& path) {
    const int duplicate = ::dup(source);
    gzFile stream = duplicate < 0 ? nullptr : gzdopen(duplicate, "rb");
    if (stream == nullptr) {
        if (duplicate >= 0) {
            ::close(duplicate);
        }
        throw ReadError(path + ": cannot open the gzip stream: " + SystemCause());
    }
    gzbuffer(stream, 1U << 18);
    try {
        std::vector<char> chunk(kCopyChunk);
        for (;;) {
            const int got = gzread(stream, chunk.data(), static_cast<unsigned>(chunk.size()));
            if (got < 0) {
                CheckCleanEnd(stream, path);
                throw ReadError(path + ": broken gzip stream");
            }
            if (got == 0) {
                CheckCleanEnd(stream, path);
                break;
            }
            WriteAll(target, chunk.data(), static_cast<std::size_t>(got), path);
        }
    } catch (...) {
        gzclose(stream);
        throw;
    }
    gzclose(stream);
}

}  // namespace

ByteSource::ByteSource(std::string path, int file, int data, const struct stat& opened,
                       std::uint64_t size)
    : path_(std::move(path)), file_(file), data_(data), opened_(opened), size_(size) {}

ByteSource::ByteSource(std::string path, int file, AnonymousMemory inflated,
                       const struct stat& opened)
    : path_(std::move(path)),
      file_(file),
      data_(file),
      inflated_(std::move(inflated)),
      opened_(opened),
      size_(inflated_.Size()) {}

ByteSource::~ByteSource() {
    if (data_ != file_) {
        ::close(data_);
    }
    ::close(file_);
}

std::unique_ptr<ByteSource> ByteSource::Open(const std::filesystem::path& path) {
    const std::string name = path.string();
    struct stat status {};
    const int file = OpenRegularFile(name, status);
    if (!StartsWithGzipMagic(file)) {
        return std::unique_ptr<ByteSource>(
            new ByteSource(name, file, file, status, static_cast<std::uint64_t>(status.st_size)));
    }
    try {
        AnonymousMemory inflated = InflateWhole(file, static_cast<std::uint64_t>(status.st_size));
        if (inflated.Data() != nullptr) {
            auto source = std::unique_ptr<ByteSource>(
                new ByteSource(name, file, std::move(inflated), status));
            source->CheckUnchanged();
            return source;
        }
    } catch (...) {
        ::close(file);
        throw;
    }
    int copy = -1;
    try {
        copy = OpenAnonymousFile(name);
        Decompress(file, copy, name);
        const off_t copySize = ::lseek(copy, 0, SEEK_END);
        if (copySize < 0) {
            throw ReadError(name + ": cannot keep the decompressed data: " + SystemCause());
        }
        auto source = std::unique_ptr<ByteSource>(
            new ByteSource(name, file, copy, status, static_cast<std::uint64_t>(copySize)));
        source->CheckUnchanged();
        return source;
    } catch (...) {
        if (copy >= 0) {
            ::close(copy);
        }
        ::close(file);
        throw;
    }
}

void ByteSource::CheckUnchanged() const {
    struct stat now {};
    if (::fstat(file_, &now) != 0) {
        throw ReadError(path_ + ": cannot read its status: " + SystemCause());
    }
    if (now.st_size != opened_.st_size || now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec) {
        throw ReadError(path_ + ": the file changed on disk while it was being read");
    }
}

std::size_t ByteSource::ReadAt(std::uint64_t offset, std::span<char> out) const {
    CheckUnchanged();
    if (inflated_.Data() != nullptr) {
        if (offset >= size_) {
            return 0;
        }
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
        std::memcpy(out.data(), inflated_.Data() + offset, count);
        return count;
    }
    return hostkit::ReadAt(data_, offset, out, path_);
}

std::uint64_t ByteSource::Size() const {
    return size_;
}

}  // namespace hostkit
