#include "ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "hostkit/ReadError.h"

namespace hostkit {
namespace {

std::string SystemCause() {
    return std::strerror(errno);
}

class PlainFile final : public ByteSource {
  public:
    explicit PlainFile(const std::filesystem::path& path) : path_(path.string()) {
        descriptor_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) {
            throw ReadError(path_ + ": cannot open: " + SystemCause());
        }
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(descriptor_);
            throw ReadError(path_ + ": not a regular file");
        }
        size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~PlainFile() override { ::close(descriptor_); }
    PlainFile(const PlainFile&) = delete;
    PlainFile& operator=(const PlainFile&) = delete;

    std::size_t ReadAt(std::uint64_t offset, std::span<char> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t got = ::pread(descriptor_, out.data() + done, out.size() - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw ReadError(path_ + ": read failed: " + SystemCause());
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    std::optional<std::uint64_t> Size() const override { return size_; }

  private:
    std::string path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

class GzipFile final : public ByteSource {
  public:
    explicit GzipFile(const std::filesystem::path& path) : path_(path.string()) {
        file_ = gzopen(path_.c_str(), "rb");
        if (file_ == nullptr) {
            throw ReadError(path_ + ": cannot open: " + SystemCause());
        }
        gzbuffer(file_, 1U << 18);
    }
    ~GzipFile() override { gzclose(file_); }
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;

    std::size_t ReadAt(std::uint64_t offset, std::span<char> out) override {
        if (offset < position_) {
            if (gzrewind(file_) != 0) {
                Fail("cannot restart the stream");
            }
            position_ = 0;
        }
        Skip(offset - position_);
        std::size_t done = 0;
        while (done < out.size()) {
            const auto want = static_cast<unsigned>(
                std::min<std::size_t>(out.size() - done, std::numeric_limits<int>::max()));
            const int got = gzread(file_, out.data() + done, want);
            if (got < 0) {
                Fail("broken gzip stream");
            }
            if (got == 0) {
                CheckCleanEnd();
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        position_ += done;
        return done;
    }

    std::optional<std::uint64_t> Size() const override { return std::nullopt; }

  private:
    void Skip(std::uint64_t count) {
        char scratch[1 << 16];
        while (count > 0) {
            const auto want = static_cast<unsigned>(std::min<std::uint64_t>(count, sizeof scratch));
            const int got = gzread(file_, scratch, want);
            if (got < 0) {
                Fail("broken gzip stream");
            }
            if (got == 0) {
                CheckCleanEnd();
                return;
            }
            count -= static_cast<std::uint64_t>(got);
            position_ += static_cast<std::uint64_t>(got);
        }
    }

    // gzread reports a stream cut short only through gzerror.
    void CheckCleanEnd() {
        int code = Z_OK;
        const char* message = gzerror(file_, &code);
        if (code != Z_OK && code != Z_STREAM_END) {
            Fail(std::string("broken gzip stream: ") + message);
        }
    }

    [[noreturn]] void Fail(const std::string& cause) const {
        throw ReadError(path_ + ": " + cause);
    }

    std::string path_;
    gzFile file_ = nullptr;
    std::uint64_t position_ = 0;
};

bool StartsWithGzipMagic(ByteSource& source) {
    char magic[2] = {};
    return source.ReadAt(0, magic) == 2 && static_cast<unsigned char>(magic[0]) == 0x1F &&
           static_cast<unsigned char>(magic[1]) == 0x8B;
}

}  // namespace

std::unique_ptr<ByteSource> OpenByteSource(const std::filesystem::path& path) {
    auto plain = std::make_unique<PlainFile>(path);
    if (StartsWithGzipMagic(*plain)) {
        return std::make_unique<GzipFile>(path);
    }
    return plain;
}

}  // namespace hostkit
