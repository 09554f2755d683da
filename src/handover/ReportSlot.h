#pragma once

#include <cstddef>
#include <cstdint>

namespace msexport {

inline constexpr std::size_t kReportSlotLineBytes = std::size_t{1} << 20;
inline constexpr std::size_t kReportSlotPathBytes = 1024;

// A report file's line buffer, placed in memory that the supervising process shares. Handing the
// finished lines over before a library call is then a store, not a write: should the worker die
// in the call, the supervisor writes them to the file itself and cuts the file where they end.
struct ReportSlot {
    std::uint32_t open;      // 1 while a report file of the worker uses the slot
    std::uint32_t reserved;  // keeps the offsets on 8-byte boundaries
    // The file offset where lines[0] belongs: everything before it is in the file.
    std::uint64_t bufferStart;
    // Where the file ends, as of the latest library call: the lines finished before it.
    std::uint64_t keptEnd;
    // Which file the lines belong to, checked against the descriptor the supervisor was handed:
    // device and inode (Linux), volume serial and file index (Windows).
    std::uint64_t fileVolume;
    std::uint64_t fileIndex;
    // Windows: the supervisor's own handle of the file, put there by the worker.
    std::uint64_t supervisorHandle;
    char path[kReportSlotPathBytes];  // absolute, NUL-ended, for error lines
    char lines[kReportSlotLineBytes];
};

static_assert(offsetof(ReportSlot, bufferStart) == 8);
static_assert(offsetof(ReportSlot, keptEnd) == 16);
static_assert(offsetof(ReportSlot, fileVolume) == 24);
static_assert(offsetof(ReportSlot, supervisorHandle) == 40);
static_assert(offsetof(ReportSlot, path) == 48);

// The slots the supervisor shares with this process, and the end of the channel through which
// each report file is handed to it (platform::FileChannel); a process without a supervisor has
// none and its report files write their lines to the system before every library call instead.
void OfferReportSlots(ReportSlot* slots, std::size_t count, std::int64_t fileOfferEnd);
// The channel end offered with the slots.
std::int64_t FileOfferEnd();
// A free slot, marked open; null when there is none.
ReportSlot* ClaimReportSlot();

}  // namespace msexport
