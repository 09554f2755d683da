/*
 * Wraps a std::tmpfile handle for a write-everything, Rewind, read-back sequence, turning stdio
 * failures into exceptions.
 */
#include "SpillFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hostkit::simulator {

namespace {

std::runtime_error SpillFailure(const char* what, int error) {
    return std::runtime_error(std::string("temporary file: cannot ") + what + ": " +
                              std::strerror(error));
}

}  // namespace

SpillFile::SpillFile() : file_(std::tmpfile()) {
    if (file_ == nullptr) {
        // The destructor does not run when a constructor throws, so fclose there never receives a
        // null handle.
        throw SpillFailure("create", errno);
    }
}

SpillFile::~SpillFile() {
    std::fclose(file_);
}

void SpillFile::Write(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) {
        throw SpillFailure("write", errno);
    }
}

void SpillFile::Rewind() {
    // C requires a flush or a reposition between writing and reading the same stream; flushing
    // separately also reports a failed write here.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        throw SpillFailure("rewind", errno);
    }
}

std::size_t SpillFile::Read(void* data, std::size_t size) {
    const std::size_t n = std::fread(data, 1, size, file_);
    // A short count alone is just the end of the file; ferror tells a real failure apart.
    if (n < size && std::ferror(file_) != 0) {
        throw SpillFailure("read", errno);
    }
    return n;
}

}  // namespace hostkit::simulator
