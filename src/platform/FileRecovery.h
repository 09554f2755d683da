#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "handover/ReportSlot.h"

namespace msexport::platform {

// The absolute name of a file just opened by `path`, resolved against the current directory now,
// so that another process (or this one after a library changed directory) finds the same file.
std::string AbsoluteFileName(const std::string& path);

// How a worker hands its supervisor a descriptor of each report file it writes: the supervisor
// completes the file of a worker that died through that descriptor, never by opening the name
// again, which by then may name another file or one a second run writes. Linux: the two ends of
// a local socket; Windows: the supervisor's process handle, inherited by the worker (no receive
// end).
struct FileChannel {
    std::int64_t offerEnd = -1;
    std::int64_t receiveEnd = -1;
};

// Made by the supervisor before it starts the worker. Throws naming the cause.
FileChannel OpenFileChannel();
// Each process closes the end it does not use (Windows: nothing to close).
void CloseReceiveEnd(const FileChannel& channel);
void CloseOfferEnd(const FileChannel& channel);

// In the worker: gives the supervisor its own descriptor of `file` and records in the slot which
// file that is. Throws naming the cause.
void OfferToSupervisor(std::FILE* file, std::int64_t offerEnd, ReportSlot& slot);

// In the supervisor: writes `count` bytes at `offset` of the file the slot records and ends the
// file at `end`, through the descriptor the worker offered: what a worker that died left of a
// report file is made into the lines it had finished. Throws naming the cause.
void RewriteFileEnd(const ReportSlot& slot, std::int64_t receiveEnd, std::uint64_t offset,
                    const char* bytes, std::size_t count, std::uint64_t end);

}  // namespace msexport::platform
