#include "report/ReportFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace msexport {

namespace {

// Lines between two library calls normally fit; a larger batch goes out a megabyte at a time.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

std::string DescribeErrno(int code) {
    return code != 0 ? std::strerror(code) : "unknown error";
}

}  // namespace

ReportFile::ReportFile(std::string path)
    : path_(std::move(path)),
      stream_(std::fopen(path_.c_str(), "wb")),
      buffer_(kBufferBytes),
      capacity_(kBufferBytes) {
    if (stream_ == nullptr) {
        throw std::runtime_error("cannot create report file '" + path_ +
                                 "': " + DescribeErrno(errno));
    }
    // Our own buffer does the batching; the stream passes each batch straight to the system.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    nextOpen_ = openFiles_;
    openFiles_ = this;
}

ReportFile::~ReportFile() {
    if (stream_ != nullptr) {
        Unregister();
        if (used_ != 0) {
            std::fwrite(buffer_.data(), 1, used_, stream_);
        }
        std::fclose(stream_);
    }
}

void ReportFile::MakeRoom(std::size_t bytes) {
    Flush();
    if (capacity_ < bytes) {
        buffer_.resize(bytes);
        capacity_ = bytes;
    }
}

void ReportFile::Flush() {
    const std::size_t pending = std::exchange(used_, 0);
    errno = 0;
    if (pending != 0 && std::fwrite(buffer_.data(), 1, pending, stream_) != pending) {
        FailWrite("write to");
    }
}

void ReportFile::Close() {
    Flush();
    Unregister();
    std::FILE* stream = std::exchange(stream_, nullptr);
    errno = 0;
    if (std::fclose(stream) != 0) {
        FailWrite("finish writing");
    }
}

void ReportFile::Unregister() {
    for (ReportFile** link = &openFiles_; *link != nullptr; link = &(*link)->nextOpen_) {
        if (*link == this) {
            *link = nextOpen_;
            return;
        }
    }
}

void ReportFile::FailWrite(const char* action) const {
    throw std::runtime_error(std::string("cannot ") + action + " report file '" + path_ +
                             "': " + DescribeErrno(errno));
}

}  // namespace msexport
