#include "OutputFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hostkit::simulator {

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;

std::runtime_error WriteFailure(const std::filesystem::path& path, const char* what, int error) {
    return std::runtime_error("cannot " + std::string(what) + " " + path.string() + ": " +
                              std::strerror(error));
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path)
    : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
        throw WriteFailure(path_, "create", errno);
    }
    buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void OutputFile::Write(std::string_view text) {
    offset_ += text.size();
    if (buffer_.size() + text.size() > kBufferSize) {
        Flush();
    }
    if (text.size() >= kBufferSize) {
        if (hashing_) {
            hash_.Update(std::as_bytes(std::span(text)));
        }
        if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
            throw WriteFailure(path_, "write", errno);
        }
        return;
    }
    buffer_.append(text);
}

void OutputFile::Append(SpillFile& spill) {
    spill.Rewind();
    std::string chunk(kBufferSize, '\0');
    for (std::size_t n = spill.Read(chunk.data(), chunk.size()); n > 0;
         n = spill.Read(chunk.data(), chunk.size())) {
        Write(std::string_view(chunk.data(), n));
    }
}

void OutputFile::Flush() {
    if (buffer_.empty()) {
        return;
    }
    if (hashing_) {
        hash_.Update(std::as_bytes(std::span(buffer_)));
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        throw WriteFailure(path_, "write", errno);
    }
    buffer_.clear();
}

std::string OutputFile::TakeChecksum() {
    Flush();
    hashing_ = false;
    return Sha1::ToHex(hash_.Finish());
}

void OutputFile::Close() {
    Flush();
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        throw WriteFailure(path_, "close", errno);
    }
}

}  // namespace hostkit::simulator
