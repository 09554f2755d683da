/*
 * Checks the sentence that DescribeWorkerEnding builds from the record a worker leaves and the
 * words for how it ended. Small builders start from a zeroed, marked record and change a few
 * fields each, so that a table row reads as a history: in a call, returned from it, run completed.
 * The rows compare whole sentences, and a second test asks DescribeCallContext directly about the
 * trace text.
 */
#include "run/WorkerEnding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace msexport {
namespace {

// Only the marker is set. Without it the same zeroed record is reported as leaving no readable
// account of the run.
RunRecord Marked() {
    RunRecord record{};
    record.marker = kRunRecordMarker;
    return record;
}

RunRecord InCall(HostOperation operation, CallContext context, std::int32_t function,
                 std::int32_t scan, const char* trace) {
    RunRecord record = Marked();
    // Stored one above the operation's number, so that 0 stays free to mean that no call was made
    // yet, as in the bare Marked() record.
    record.operation = OperationNumber(operation) + 1;
    record.inCall = 1;
    record.context = static_cast<std::uint32_t>(context);
    record.function = function;
    record.scan = scan;
    // Copies at most one byte less than the field holds; the record began zeroed, so the last byte
    // stays NUL even for a text that is too long.
    std::strncpy(record.trace, trace, sizeof record.trace - 1);
    return record;
}

// Clears only the in-call flag. The operation and its context stay, so the sentence can still name
// the call that returned last.
RunRecord Returned(RunRecord record) {
    record.inCall = 0;
    return record;
}

RunRecord WithOutcome(RunRecord record, RunOutcome outcome) {
    record.outcome = static_cast<std::uint32_t>(outcome);
    return record;
}

// The worker may have written anything anywhere before it died: a record past every range.
RunRecord Garbled() {
    // The marker is kept valid so that the description gets past it and has to cope with the
    // operation number, which matches no operation; the expected sentence is then the one for a
    // run before its first call.
    RunRecord record = Marked();
    record.operation = 0xFFFF;
    record.inCall = 7;
    record.context = 99;
    std::memset(record.trace, 'x', sizeof record.trace);
    return record;
}

struct EndingCase {
    const char* what;
    RunRecord record;
    std::string how;
    std::string expected;
};

TEST(WorkerEnding, NamesTheLibraryTheOperationAndWhatItWorkedOn) {
    const EndingCase cases[] = {
        {"a scan", InCall(HostOperation::RawLoadSpectrum, CallContext::Scan, 1, 300, ""),
         "with status 0",
         "RawData ended the process during RawLoadSpectrum (scan 300 of function 1) with status 0"},
        {"a trace of a function",
         InCall(HostOperation::PeakFindInTrace, CallContext::TraceOfFunction, 2, 0, "44"),
         "with a segmentation fault (SIGSEGV)",
         "Trelmo ended the process during PeakFindInTrace (trace '44' of function 2) with a "
         "segmentation fault (SIGSEGV)"},
        {"a trace alone", InCall(HostOperation::PeakLoadParams, CallContext::Trace, 1, 0, "BPI"),
         "with status 3",
         "Trelmo ended the process during PeakLoadParams (trace 'BPI') with status 3"},
        {"a function", InCall(HostOperation::RawFunctionScanCount, CallContext::Function, 4, 0, ""),
         "with status 3",
         "RawData ended the process during RawFunctionScanCount (function 4) with status 3"},
        {"nothing in particular",
         InCall(HostOperation::HostCurrentDataFile, CallContext::None, 0, 0, ""), "with status 0",
         "HostBridge ended the process during HostCurrentDataFile with status 0"},
        {"killed between two calls",
         Returned(InCall(HostOperation::RawLoadScanStats, CallContext::Scan, 1, 2, "")),
         "with a kill (SIGKILL)",
         "the export ended with a kill (SIGKILL) between library calls, after RawData's "
         "RawLoadScanStats (scan 2 of function 1) returned"},
        {"before any call", Marked(), "with a kill (SIGKILL)",
         "the export ended with a kill (SIGKILL) before its first library call"},
        {"a library's exit code after the run",
         WithOutcome(Returned(InCall(HostOperation::PeakFindInTrace, CallContext::None, 0, 0, "")),
                     RunOutcome::Completed),
         "with status 5", "the export ended with status 5 after both files were complete"},
        {"a record without its marker", RunRecord{}, "with status 0",
         "the export ended with status 0 and left no readable account of its run"},
        {"a garbled record", Garbled(), "with status 0",
         "the export ended with status 0 before its first library call"},
    };
    for (const EndingCase& c : cases) {
        // Only the wording of the ending varies: "with status 5" reaches the sentence as text
        // while the number beside it stays 0.
        EXPECT_EQ(DescribeWorkerEnding(c.record, {true, 0, c.how}), c.expected) << c.what;
    }
}

// The trace text is read no further than its field, NUL or not.
TEST(WorkerEnding, ReadsAnUnendedTraceTextNoFurtherThanItsField) {
    RunRecord record = InCall(HostOperation::RawLoadTrace, CallContext::Trace, 1, 0, "");
    // Overwrites the terminator that InCall left, so only the field's size can end the text.
    std::memset(record.trace, 'x', sizeof record.trace);
    EXPECT_EQ(DescribeCallContext(record), "trace '" + std::string(kRecordedTraceBytes, 'x') + "'");
}

}  // namespace
}  // namespace msexport
