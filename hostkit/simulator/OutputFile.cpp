/*
 * Buffers output in filling_ and hands full buffers to a background thread by swapping them with
 * draining_. drainPending_ marks who owns draining_: the thread while it is true, the caller once
 * it is false. A write error is stored by the thread and thrown to the caller at a later wait, so
 * success is known only after Close returns.
 */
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
    filling_.reserve(kBufferSize);
    draining_.reserve(kBufferSize);
    drainer_ = std::thread([this] { Drain(); });
}

// Completes a drain already pending but does not flush filling_, so bytes still buffered reach the
// file only through Close.
OutputFile::~OutputFile() {
    StopDraining();
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

void OutputFile::Write(std::string_view text) {
    offset_ += text.size();
    // A text longer than the buffer is still taken whole: filling_ is flushed first and then grows
    // past kBufferSize.
    if (filling_.size() + text.size() > kBufferSize) {
        Flush();
    }
    filling_.append(text);
}

void OutputFile::Append(SpillFile& spill) {
    spill.Rewind();
    std::string chunk(kBufferSize / 4, '\0');
    for (std::size_t n = spill.Read(chunk.data(), chunk.size()); n > 0;
         n = spill.Read(chunk.data(), chunk.size())) {
        Write(std::string_view(chunk.data(), n));
    }
}

void OutputFile::Flush() {
    if (filling_.empty()) {
        return;
    }
    // The swap must wait for the previous drain, because the thread reads draining_ without
    // holding the lock.
    WaitUntilDrained();
    {
        const std::lock_guard lock(mutex_);
        draining_.swap(filling_);
        // The flag travels with the buffer, so changing hashing_ later cannot affect bytes already
        // handed over.
        drainHashes_ = hashing_;
        drainPending_ = true;
    }
    changed_.notify_all();
    filling_.clear();
}

void OutputFile::WaitUntilDrained() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !drainPending_; });
    if (writeError_ != 0) {
        throw WriteFailure(path_, "write", writeError_);
    }
}

void OutputFile::Drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return drainPending_ || stopping_; });
        // Pending work is tested before stopping_, so a stop request never drops a buffer already
        // handed over.
        if (!drainPending_) {
            return;
        }
        // The filling side waits for drainPending_ to clear before it touches these again.
        lock.unlock();
        if (drainHashes_) {
            hash_.Update(std::as_bytes(std::span(draining_)));
        }
        const bool written =
            std::fwrite(draining_.data(), 1, draining_.size(), file_) == draining_.size();
        // errno is copied before locking, which might overwrite it.
        const int error = errno;
        lock.lock();
        if (!written && writeError_ == 0) {
            writeError_ = error;
        }
        drainPending_ = false;
        changed_.notify_all();
    }
}

void OutputFile::StopDraining() {
    if (!drainer_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    drainer_.join();
}

std::string OutputFile::TakeChecksum() {
    // Both steps are needed: Flush only hands the last bytes over, and hash_ may be touched here
    // only once the thread has finished with it.
    Flush();
    WaitUntilDrained();
    hashing_ = false;
    return Sha1::ToHex(hash_.Finish());
}

void OutputFile::Close() {
    Flush();
    WaitUntilDrained();
    StopDraining();
    std::FILE* file = file_;
    // Cleared before fclose so that the destructor does not close the file again if this throws.
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        throw WriteFailure(path_, "close", errno);
    }
}

}  // namespace hostkit::simulator
