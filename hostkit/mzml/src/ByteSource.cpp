/*
 * Gives reads by offset over a file, whether it is plain or gzip. Opening looks at the first two
 * bytes, and a gzip file gets an inflated copy that answers reads and sizes in the file's place.
 * Every read first compares the file's size and modification time with those taken at opening.
 */
#include "ByteSource.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hostkit/ReadError.h"
#include "hostkit/RegularFile.h"

namespace hostkit {
namespace {

// Reads by position, leaving the descriptor's own offset alone; a file under two bytes counts as
// plain.
bool StartsWithGzipMagic(int descriptor) {
    unsigned char magic[2] = {};
    return ::pread(descriptor, magic, 2, 0) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
}

}  // namespace

ByteSource::ByteSource(std::string path, int file, const struct stat& opened)
    : path_(std::move(path)), file_(file), opened_(opened) {}

ByteSource::~ByteSource() {
    // Goes before the close, because the copy was built on this descriptor.
    inflated_.reset();
    ::close(file_);
}

std::unique_ptr<ByteSource> ByteSource::Open(const std::filesystem::path& path) {
    const std::string name = path.string();
    struct stat status {};
    const int file = OpenRegularFile(name, status);
    // Owns the descriptor from here, so a throw while the copy is set up still closes it.
    auto source = std::unique_ptr<ByteSource>(new ByteSource(name, file, status));
    if (StartsWithGzipMagic(file)) {
        source->inflated_ =
            std::make_unique<InflatedCopy>(file, name, static_cast<std::uint64_t>(status.st_size));
    }
    return source;
}

void ByteSource::CheckUnchanged() const {
    struct stat now {};
    if (::fstat(file_, &now) != 0) {
        throw ReadError(path_ + ": cannot read its status: " + std::strerror(errno));
    }
    if (now.st_size != opened_.st_size || now.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec) {
        throw ReadError(path_ + ": the file changed on disk while it was being read");
    }
}

std::size_t ByteSource::ReadAt(std::uint64_t offset, std::span<char> out) const {
    CheckUnchanged();
    if (inflated_ != nullptr) {
        return inflated_->ReadAt(offset, out);
    }
    return hostkit::ReadAt(file_, offset, out, path_);
}

std::uint64_t ByteSource::Size() const {
    if (inflated_ != nullptr) {
        return inflated_->Size();
    }
    // The size at opening still holds, as ReadAt throws once it differs.
    return static_cast<std::uint64_t>(opened_.st_size);
}

std::optional<std::uint64_t> ByteSource::KnownSize() const {
    if (inflated_ != nullptr) {
        return inflated_->KnownSize();
    }
    return static_cast<std::uint64_t>(opened_.st_size);
}

}  // namespace hostkit
