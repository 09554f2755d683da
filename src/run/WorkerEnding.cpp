#include "run/WorkerEnding.h"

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

}  // namespace

std::string DescribeWorkerEnding(const RunRecord& record, const WorkerEnd& end) {
    const std::uint32_t entered = record.operation - 1;  // none: wraps to a number beyond them all
    const char* operation = OperationName(entered);
    if (record.marker != kRunRecordMarker) {
        return "the export ended " + end.how + " and left no readable account of its run";
    }
    if (Is(record, RunOutcome::Completed)) {
        return "the export ended " + end.how + " after both files were complete";
    }
    if (operation == nullptr) {
        return "the export ended " + end.how + " before its first library call";
    }
    if (record.inCall != 0) {
        return std::string(LibraryNameOf(entered)) + " ended the process during " + operation +
               InContext(record) + " " + end.how;
    }
    return "the export ended " + end.how + " between library calls, after " +
           LibraryNameOf(entered) + "'s " + operation + InContext(record) + " returned";
}

int ConcludeSupervisedRun(const RunRecord& record, const WorkerEnd& end) {
    if (end.exited && end.status == 0 && Is(record, RunOutcome::Completed)) {
        return 0;
    }
    // Its own line is out already; a second would only confuse whoever reads it.
    if (!Is(record, RunOutcome::FailureReported)) {
        platform::ReportErrorLine(DescribeWorkerEnding(record, end).c_str());
    }
    return kFailureStatus;
}

}  // namespace msexport
