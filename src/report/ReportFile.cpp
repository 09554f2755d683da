#include "report/ReportFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace msexport {

namespace {

// Large enough that writing costs a system call per megabyte, not per line.
constexpr std::size_t kStreamBufferBytes = std::size_t{1} << 20;

std::string DescribeErrno(int code) {
    return code != 0 ? std::strerror(code) : "unknown error";
}

}  // namespace

ReportFile::ReportFile(std::string path)
    : path_(std::move(path)), stream_(std::fopen(path_.c_str(), "wb")) {
    if (stream_ == nullptr) {
        throw std::runtime_error("cannot create report file '" + path_ +
                                 "': " + DescribeErrno(errno));
    }
    if (std::setvbuf(stream_, nullptr, _IOFBF, kStreamBufferBytes) != 0) {
        std::fclose(stream_);
        throw std::runtime_error("cannot set up the buffer of report file '" + path_ + "'");
    }
}

ReportFile::~ReportFile() {
    // Reached with the stream open only while an error is on its way out: keep what was written
    // and let that error be the one reported.
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

void ReportFile::WriteLine(std::string_view text) {
    static constexpr char kLineEnd[] = {'\r', '\n'};
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size() ||
        std::fwrite(kLineEnd, 1, sizeof kLineEnd, stream_) != sizeof kLineEnd) {
        FailWrite("write to");
    }
}

void ReportFile::Close() {
    std::FILE* stream = std::exchange(stream_, nullptr);
    errno = 0;
    if (std::fclose(stream) != 0) {
        FailWrite("finish writing");
    }
}

void ReportFile::FailWrite(const char* action) const {
    throw std::runtime_error(std::string("cannot ") + action + " report file '" + path_ +
                             "': " + DescribeErrno(errno));
}

}  // namespace msexport
