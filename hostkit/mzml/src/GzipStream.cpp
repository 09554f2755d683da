/*
 * Inflates a gzip file with ISA-L, reading it in 1 MiB chunks. Read drives the work: at a member's
 * end it asks StartNextMember for another, refills the input once the inflater has used it up,
 * then inflates straight into the caller's buffer. The helpers share next_in and avail_in of the
 * inflater, which mark the part of input_ not yet taken.
 */
#include "GzipStream.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "hostkit/ReadError.h"
#include "hostkit/RegularFile.h"

namespace hostkit {
namespace {

constexpr std::size_t kInputChunk = std::size_t{1} << 20;

const char* InflateCause(int code) {
    switch (code) {
        case ISAL_INVALID_BLOCK:
            return "invalid block";
        case ISAL_INVALID_SYMBOL:
            return "invalid code";
        case ISAL_INVALID_LOOKBACK:
            return "invalid distance";
        case ISAL_INVALID_WRAPPER:
            return "invalid header";
        case ISAL_UNSUPPORTED_METHOD:
            return "unknown compression method";
        case ISAL_INCORRECT_CHECKSUM:
            return "incorrect data check";
        default:
            return "cannot be inflated";
    }
}

}  // namespace

GzipStream::GzipStream(int file, std::string path)
    : file_(file),
      path_(std::move(path)),
      state_(std::make_unique<inflate_state>()),
      input_(std::make_unique_for_overwrite<std::uint8_t[]>(kInputChunk)) {
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_GZIP;
    state_->next_in = input_.get();
    state_->avail_in = 0;
}

GzipStream::~GzipStream() = default;

void GzipStream::Fail(const std::string& cause) const {
    throw ReadError(path_ + ": broken gzip stream: " + cause);
}

// Keeps what the inflater has not taken, at the front, and reads more behind it; false at the end
// of the file.
bool GzipStream::RefillInput() {
    if (inputAtEnd_) {
        return false;
    }
    const std::size_t left = state_->avail_in;
    if (left > 0) {
        std::memmove(input_.get(), state_->next_in, left);
    }
    const std::size_t got =
        ReadAt(file_, inputOffset_,
               std::span(reinterpret_cast<char*>(input_.get()) + left, kInputChunk - left), path_);
    inputOffset_ += got;
    // A read that does not fill the room is taken as the end of the file. Callers refill with at
    // most one byte left over, so there is room to read into.
    inputAtEnd_ = got < kInputChunk - left;
    state_->next_in = input_.get();
    state_->avail_in = static_cast<std::uint32_t>(left + got);
    return got > 0;
}

// At a member's end: true, with the inflater reset, when another member follows.
bool GzipStream::StartNextMember() {
    // The two bytes that open a member may straddle a chunk boundary: with one left, the refill
    // moves it to the front and reads the other behind it.
    while (state_->avail_in < 2 && RefillInput()) {
    }
    if (state_->avail_in < 2 || state_->next_in[0] != 0x1F || state_->next_in[1] != 0x8B) {
        return false;
    }
    // input_ may already hold bytes of the next member, so the position in it is carried across
    // the reset.
    std::uint8_t* const next = state_->next_in;
    const std::uint32_t available = state_->avail_in;
    isal_inflate_reset(state_.get());
    state_->crc_flag = ISAL_GZIP;
    state_->next_in = next;
    state_->avail_in = available;
    return true;
}

std::size_t GzipStream::Read(std::span<char> out) {
    std::size_t produced = 0;
    while (produced < out.size() && !finished_) {
        if (state_->block_state == ISAL_BLOCK_FINISH) {
            if (!StartNextMember()) {
                finished_ = true;
                break;
            }
        }
        // Away from a member's end, having no input and none left to read is an error; an empty
        // file fails here too.
        if (state_->avail_in == 0 && !RefillInput()) {
            Fail("unexpected end of file");
        }
        // avail_out has 32 bits, so a buffer of 4 GiB or more takes several rounds.
        const std::size_t room =
            std::min<std::size_t>(out.size() - produced, std::numeric_limits<std::uint32_t>::max());
        state_->next_out = reinterpret_cast<std::uint8_t*>(out.data() + produced);
        state_->avail_out = static_cast<std::uint32_t>(room);
        const int code = isal_inflate(state_.get());
        if (code != ISAL_DECOMP_OK) {
            Fail(InflateCause(code));
        }
        // avail_out now holds the unfilled room: 1000 offered and 200 left means 800 produced.
        produced += room - state_->avail_out;
    }
    return produced;
}

}  // namespace hostkit
