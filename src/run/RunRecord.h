#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "handover/ReportSlot.h"
#include "host/HostOperation.h"

namespace msexport {

// How far the worker got, as the supervisor reads it after the worker ended.
enum class RunOutcome : std::uint32_t {
    Running = 0,
    // Both files were written and closed.
    Completed = 1,
    // The worker printed the error line of a failure it caught itself.
    FailureReported = 2,
};

// What the library call in progress was about, for the error line of a worker that ended in it.
enum class CallContext : std::uint32_t {
    None = 0,
    Function = 1,         // function F
    Scan = 2,             // scan S of function F
    Trace = 3,            // trace 'T'
    TraceOfFunction = 4,  // trace 'T' of function F
};

inline constexpr std::uint32_t kRunRecordMarker = 0x6D737278;  // "msrx"
inline constexpr std::size_t kRecordedTraceBytes = 64;

// The worker's account of the run, in memory the supervisor also sees, kept current at every
// library call: which operation is running, on what, and whether the run finished. Plain numbers
// only, written in place, so that keeping it costs the hot loops a few stores and a worker that
// dies at any instant leaves it readable.
struct RunRecord {
    std::uint32_t marker;
    std::uint32_t workerId;  // the process the supervisor started to report here, where it checks
    std::uint32_t outcome;
    std::uint32_t operation;  // 1 + the HostOperation entered last; 0 before the first
    std::uint32_t inCall;     // 1 from entering that operation until it returned
    std::uint32_t context;    // CallContext
    std::int32_t function;
    std::int32_t scan;
    char trace[kRecordedTraceBytes];  // NUL-ended, cut to fit
};

static_assert(sizeof(RunRecord) == 96);
static_assert(offsetof(RunRecord, trace) == 32);

// Everything the worker shares with its supervisor: the record, a line buffer for each report
// file that can be open at once, and the two ends of the channel through which the worker hands
// over each report file (platform::FileChannel).
struct SharedRun {
    RunRecord record;
    ReportSlot reports[2];
    std::int64_t fileOfferEnd;
    std::int64_t fileReceiveEnd;
};

// The record this process reports into: its supervisor's once ReportInto was called, otherwise
// one of its own that nobody reads. ReportInto also offers the shared report slots.
RunRecord& CurrentRunRecord();
void ReportInto(SharedRun& shared);

inline void NoteNoContext() {
    CurrentRunRecord().context = static_cast<std::uint32_t>(CallContext::None);
}

inline void NoteFunction(std::int32_t function) {
    RunRecord& record = CurrentRunRecord();
    record.context = static_cast<std::uint32_t>(CallContext::Function);
    record.function = function;
}

inline void NoteScan(std::int32_t function, std::int32_t scan) {
    RunRecord& record = CurrentRunRecord();
    record.context = static_cast<std::uint32_t>(CallContext::Scan);
    record.function = function;
    record.scan = scan;
}

void NoteTrace(std::string_view trace);
void NoteTraceOfFunction(std::string_view trace, std::int32_t function);

inline void NoteOperationEntered(HostOperation operation) {
    RunRecord& record = CurrentRunRecord();
    record.operation = OperationNumber(operation) + 1;
    record.inCall = 1;
}

inline void NoteOperationReturned() {
    CurrentRunRecord().inCall = 0;
}

void NoteOutcome(RunOutcome outcome);

// "scan 300 of function 1", "trace 'TIC' of function 2", or empty. The record may come from a
// worker that corrupted its memory: nothing in it is trusted to be in range.
std::string DescribeCallContext(const RunRecord& record);

}  // namespace msexport
