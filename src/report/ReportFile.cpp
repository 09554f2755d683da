#include "report/ReportFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace msexport {

namespace {

// Large enough that writing costs a system call per megabyte, not per line.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

// The files open at this moment; the run is single-threaded and has at most two.
ReportFile* openFiles = nullptr;

std::string DescribeErrno(int code) {
    return code != 0 ? std::strerror(code) : "unknown error";
}

void RegisterExitFlushOnce() {
    static const bool registered = [] {
        return std::atexit([] { ReportFile::FlushOpenFilesAtExit(); }) == 0;
    }();
    static_cast<void>(registered);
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
    RegisterExitFlushOnce();
    nextOpen_ = openFiles;
    openFiles = this;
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
    for (ReportFile** link = &openFiles; *link != nullptr; link = &(*link)->nextOpen_) {
        if (*link == this) {
            *link = nextOpen_;
            return;
        }
    }
}

void ReportFile::FlushOpenFilesAtExit() {
    for (ReportFile* file = openFiles; file != nullptr; file = file->nextOpen_) {
        if (file->used_ != 0) {
            std::fwrite(file->buffer_.data(), 1, std::exchange(file->used_, 0), file->stream_);
        }
        std::fflush(file->stream_);
    }
}

void ReportFile::FailWrite(const char* action) const {
    throw std::runtime_error(std::string("cannot ") + action + " report file '" + path_ +
                             "': " + DescribeErrno(errno));
}

}  // namespace msexport
