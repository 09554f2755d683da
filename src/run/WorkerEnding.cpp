/*
 * Turns what a worker process left behind, its shared run record and the way it ended, into one
 * error line and an exit status. ConcludeSupervisedRun has the finished lines kept first, then
 * decides between success, silence and a line worded by DescribeWorkerEnding. DescribeStop words
 * the case of a requested stop from the same record. Both descriptions look up the library and
 * operation through Entered.
 */
#include "run/WorkerEnding.h"

#include <algorithm>
#include <exception>

#include "handover/KeepFinishedLines.h"
#include "platform/StandardStreams.h"

namespace msexport {

namespace {

constexpr int kFailureStatus = 1;

bool Is(const RunRecord& record, RunOutcome outcome) {
    return record.outcome == static_cast<std::uint32_t>(outcome);
}

std::string InContext(const RunRecord& record) {
    const std::string context = DescribeCallContext(record);
    return context.empty() ? "" : " (" + context + ")";
}

struct EnteredOperation {
    const char* library;
    const char* operation;  // null before the first call, or for a garbled record
};

// The record holds 1 + the operation, or 0 before the first call: 0 - 1 names no operation.
EnteredOperation Entered(const RunRecord& record) {
    const std::uint32_t number = record.operation - 1;
    return {LibraryNameOf(number), OperationName(number)};
}

}  // namespace

std::string DescribeWorkerEnding(const RunRecord& record, const WorkerEnd& end) {
    const auto [library, operation] = Entered(record);
    // The marker comes first because without it no other field of the record means anything.
    if (record.marker != kRunRecordMarker) {
        return "the export ended " + end.how + " and left no readable account of its run";
    }
    if (Is(record, RunOutcome::Completed)) {
        return "the export ended " + end.how + " after both files were complete";
    }
    // Past this point both names go into strings, which must not be built from a null pointer.
    if (operation == nullptr) {
        return "the export ended " + end.how + " before its first library call";
    }
    // While inCall is set the library is named as the cause; otherwise the operation is only the
    // last one that returned.
    if (record.inCall != 0) {
        return std::string(library) + " ended the process during " + operation + InContext(record) +
               " " + end.how;
    }
    return "the export ended " + end.how + " between library calls, after " + library + "'s " +
           operation + InContext(record) + " returned";
}

int ConcludeSupervisedRun(const SharedRun& shared, const WorkerEnd& end) {
    const std::string unkept = KeepFinishedLines(shared);
    const RunRecord& record = shared.record;
    // All four conditions are needed: a completed record with status 5, or with lines that could
    // not be kept, still gives status 1.
    if (unkept.empty() && end.exited && end.status == 0 && Is(record, RunOutcome::Completed)) {
        return 0;
    }
    // Its own line is out already; a second would only confuse whoever reads it.
    if (!Is(record, RunOutcome::FailureReported)) {
        platform::ReportErrorLine((DescribeWorkerEnding(record, end) + unkept).c_str());
    } else if (!unkept.empty()) {
        // Drops the two leading characters that join this text to a description, since here it
        // stands alone.
        platform::ReportErrorLine(unkept.substr(2).c_str());
    }
    return kFailureStatus;
}

std::string DescribeStop(const RunRecord& record, const std::string& how) {
    const auto [library, operation] = Entered(record);
    if (record.inCall == 0 || operation == nullptr) {
        return "the run was stopped " + how;
    }
    return "the run was stopped " + how + " during " + library + "'s " + operation +
           InContext(record);
}

}  // namespace msexport
