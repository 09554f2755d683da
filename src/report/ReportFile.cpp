#include "report/ReportFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/FileRecovery.h"
#include "platform/SoleWriter.h"

namespace msexport {

namespace {

// A file without a slot buffers as much as a slot holds.
constexpr std::size_t kBufferBytes = kReportSlotLineBytes;

std::string DescribeErrno(int code) {
    return code != 0 ? std::strerror(code) : "unknown error";
}

std::FILE* OpenAsSoleWriter(const std::string& path) {
    try {
        return platform::OpenAsSoleWriter(path);
    } catch (const std::exception& cause) {
        throw std::runtime_error("cannot create report file '" + path + "': " + cause.what());
    }
}

}  // namespace

ReportFile::ReportFile(std::string path)
    : path_(std::move(path)), stream_(OpenAsSoleWriter(path_)) {
    // Our own buffer does the batching; the stream passes each batch straight to the system.
    std::setvbuf(stream_, nullptr, _IONBF, 0);
    try {
        UseSlotIfAny();
    } catch (...) {
        LeaveSlot();
        std::fclose(stream_);
        throw;
    }
    if (slot_ == nullptr) {
        ownBuffer_.resize(kBufferBytes);
        buffer_ = ownBuffer_.data();
        capacity_ = kBufferBytes;
    }
    StartHandingOver();
}

ReportFile::~ReportFile() {
    if (stream_ != nullptr) {
        StopHandingOver();
        if (used_ != 0) {
            std::fwrite(buffer_, 1, used_, stream_);
        }
        std::fclose(stream_);
        LeaveSlot();
    }
}

// The supervisor completes the file through a descriptor of its own; the name is for its error
// line, and one too long for the slot does without the slot.
void ReportFile::UseSlotIfAny() {
    slot_ = ClaimReportSlot();
    if (slot_ == nullptr) {
        return;
    }
    const std::string absolute = platform::AbsoluteFileName(path_);
    if (absolute.size() >= sizeof slot_->path) {
        LeaveSlot();
        return;
    }
    try {
        platform::OfferToSupervisor(stream_, FileOfferEnd(), *slot_);
    } catch (const std::exception& cause) {
        throw std::runtime_error("cannot create report file '" + path_ + "': " + cause.what());
    }
    absolute.copy(slot_->path, absolute.size());
    slot_->path[absolute.size()] = '\0';
    slot_->bufferStart = 0;
    slot_->keptEnd = 0;
    buffer_ = slot_->lines;
    capacity_ = sizeof slot_->lines;
}

// Everything buffered is in the file when this is called, so the slot has nothing to keep.
void ReportFile::LeaveSlot() {
    if (slot_ != nullptr) {
        slot_->keptEnd = slot_->bufferStart;
        slot_->open = 0;
        slot_ = nullptr;
    }
}

// A text longer than the shared buffer goes through a buffer of the file's own from then on.
void ReportFile::MakeRoom(std::size_t bytes) {
    Flush();
    if (capacity_ < bytes) {
        LeaveSlot();
        ownBuffer_.resize(bytes);
        buffer_ = ownBuffer_.data();
        capacity_ = bytes;
    }
}

// The slot's start moves only once the bytes are in the file: a worker killed in between leaves
// a slot that still describes them, and writing them again at the same place changes nothing.
void ReportFile::Flush() {
    const std::size_t pending = std::exchange(used_, 0);
    errno = 0;
    if (pending != 0 && std::fwrite(buffer_, 1, pending, stream_) != pending) {
        FailWrite("write to");
    }
    if (slot_ != nullptr) {
        slot_->bufferStart += pending;
    }
}

void ReportFile::Close() {
    Flush();
    StopHandingOver();
    std::FILE* stream = std::exchange(stream_, nullptr);
    LeaveSlot();
    try {
        platform::HoldClaimUntilExit(stream, path_);
    } catch (const std::exception& cause) {
        std::fclose(stream);
        throw std::runtime_error("cannot keep report file '" + path_ +
                                 "' from other runs: " + cause.what());
    }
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
