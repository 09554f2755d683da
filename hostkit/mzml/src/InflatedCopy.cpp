#include "InflatedCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "GzipStream.h"
#include "hostkit/ReadError.h"
#include "hostkit/RegularFile.h"

namespace hostkit {
namespace {

// Content up to this size (from a file no larger) stays in memory: reading it back from a file
// costs more than inflating it.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{32} << 20;
// Inflated between wake-ups of waiting readers.
constexpr std::size_t kPublishChunk = std::size_t{1} << 20;
// How far the inflating may run ahead of the furthest read: a reader in order waits at most one
// chunk.
constexpr std::uint64_t kLead = std::uint64_t{32} << 20;

std::string SystemCause() {
    return std::strerror(errno);
}

// The content size the last member's trailer gives (modulo 2^32): right for one-member files,
// nearly all of them; a wrong guess only moves bytes between memory and the file.
std::uint64_t ExpectedSize(int file, std::uint64_t compressedSize) {
    std::uint8_t trailer[4] = {};
    if (compressedSize < 18 ||
        ::pread(file, trailer, 4, static_cast<off_t>(compressedSize - 4)) != 4) {
        return 0;
    }
    std::uint64_t size = 0;
    for (int i = 3; i >= 0; --i) {
        size = (size << 8U) | trailer[i];  // little-endian
    }
    return size;
}

// An anonymous file in the temporary directory: nameless from the start where the file system
// allows, else unlinked at once, so a killed process leaves nothing.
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

}  // namespace

InflatedCopy::InflatedCopy(int file, std::string path, std::uint64_t compressedSize)
    : path_(std::move(path)), compressedSize_(compressedSize) {
    source_ = ::fcntl(file, F_DUPFD_CLOEXEC, 0);
    if (source_ < 0) {
        throw ReadError(path_ + ": cannot open: " + SystemCause());
    }
    try {
        thread_ = std::thread([this] { Inflate(); });
    } catch (const std::system_error&) {
        // The system may refuse a thread: then the whole content is inflated here before the first
        // read.
        furthestWanted_ = std::numeric_limits<std::uint64_t>::max();
        Inflate();
    }
}

InflatedCopy::~InflatedCopy() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    if (file_ >= 0) {
        ::close(file_);
    }
    ::close(source_);
}

void InflatedCopy::Inflate() noexcept {
    try {
        InflateAll();
    } catch (...) {
        Publish(inflated_.load(std::memory_order_relaxed), true, std::current_exception());
    }
}

void InflatedCopy::InflateAll() {
    GzipStream stream(source_, path_);
    const std::uint64_t expected = ExpectedSize(source_, compressedSize_);
    if (compressedSize_ <= kMemoryLimit && expected > 0 && expected <= kMemoryLimit) {
        memory_ = AnonymousMemory(static_cast<std::size_t>(expected));
    }
    const std::uint64_t inflated = InflateIntoMemory(stream);
    if (inflated == memory_.Size()) {
        InflateIntoFile(stream, inflated);
    }
}

// Fills the memory part; returns what it holds, less than its size when the content ends first.
std::uint64_t InflatedCopy::InflateIntoMemory(GzipStream& stream) {
    std::size_t inflated = 0;
    while (inflated < memory_.Size() && WaitUntilWanted(inflated)) {
        const std::size_t want = std::min(kPublishChunk, memory_.Size() - inflated);
        const std::size_t got = stream.Read(std::span(memory_.Data() + inflated, want));
        inflated += got;
        if (got == 0) {
            Publish(inflated, true);
            return inflated;
        }
        Publish(inflated, false);
    }
    return inflated;
}

void InflatedCopy::InflateIntoFile(GzipStream& stream, std::uint64_t inflated) {
    const auto chunk = std::make_unique_for_overwrite<char[]>(kPublishChunk);
    while (WaitUntilWanted(inflated)) {
        const std::size_t got = stream.Read(std::span(chunk.get(), kPublishChunk));
        if (got == 0) {
            Publish(inflated, true);
            return;
        }
        WriteToFile(chunk.get(), got, inflated - memory_.Size());
        inflated += got;
        Publish(inflated, false);
    }
}

void InflatedCopy::WriteToFile(const char* bytes, std::size_t count, std::uint64_t offset) {
    if (file_ < 0) {
        file_ = OpenAnonymousFile(path_);
    }
    while (count > 0) {
        const ssize_t done = ::pwrite(file_, bytes, count, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            throw ReadError(path_ + ": cannot keep the decompressed data: " + SystemCause());
        }
        bytes += done;
        offset += static_cast<std::uint64_t>(done);
        count -= static_cast<std::size_t>(done);
    }
}

void InflatedCopy::Publish(std::uint64_t inflated, bool finished, std::exception_ptr failure) {
    {
        const std::lock_guard lock(mutex_);
        inflated_.store(inflated, std::memory_order_release);
        finished_ = finished;
        failure_ = std::move(failure);
    }
    arrived_.notify_all();
}

bool InflatedCopy::WaitUntilWanted(std::uint64_t inflated) {
    std::unique_lock lock(mutex_);
    wanted_.wait(lock, [&] {
        return stop_ || inflated < furthestWanted_ || inflated - furthestWanted_ < kLead;
    });
    return !stop_;
}

std::uint64_t InflatedCopy::WaitFor(std::uint64_t end) const {
    std::unique_lock lock(mutex_);
    if (end > furthestWanted_) {
        furthestWanted_ = end;
        wanted_.notify_one();
    }
    arrived_.wait(lock, [&] { return finished_ || inflated_.load() >= end; });
    const std::uint64_t inflated = inflated_.load();
    if (inflated < end && failure_ != nullptr) {
        std::rethrow_exception(failure_);
    }
    return inflated;
}

std::size_t InflatedCopy::ReadAt(std::uint64_t offset, std::span<char> out) const {
    const std::uint64_t end = offset + out.size();
    std::uint64_t inflated = inflated_.load(std::memory_order_acquire);
    if (inflated < end) {
        inflated = WaitFor(end);
    }
    if (offset >= inflated) {
        return 0;
    }
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), inflated - offset));
    return CopyOut(offset, out.first(count));
}

std::size_t InflatedCopy::CopyOut(std::uint64_t offset, std::span<char> out) const {
    const std::uint64_t inMemory = memory_.Size();
    std::size_t copied = 0;
    if (offset < inMemory) {
        copied = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), inMemory - offset));
        std::memcpy(out.data(), memory_.Data() + offset, copied);
    }
    if (copied < out.size()) {
        const std::span<char> rest = out.subspan(copied);
        if (hostkit::ReadAt(file_, offset + copied - inMemory, rest, path_) != rest.size()) {
            throw ReadError(path_ + ": the decompressed data is shorter than it was");
        }
    }
    return out.size();
}

std::uint64_t InflatedCopy::Size() const {
    return WaitFor(std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::uint64_t> InflatedCopy::KnownSize() const {
    const std::lock_guard lock(mutex_);
    if (finished_ && failure_ == nullptr) {
        return inflated_.load();
    }
    return std::nullopt;
}

}  // namespace hostkit
