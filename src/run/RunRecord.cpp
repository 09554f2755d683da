/*
 * Stores what the current library call is about and turns such a record back into words for an
 * error line. The Note functions write through one process-wide pointer, which ReportInto
 * redirects, so it must run before any note the supervisor should see. DescribeCallContext reads
 * the record it is given, not that pointer.
 */
#include "run/RunRecord.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace msexport {

namespace {

RunRecord ownRecord{};
RunRecord* current = &ownRecord;

void CopyTrace(RunRecord& record, std::string_view trace) {
    // One byte stays free for the NUL: a 70-byte trace keeps 63, with the NUL at index 63.
    const std::size_t kept = std::min(trace.size(), kRecordedTraceBytes - 1);
    std::memcpy(record.trace, trace.data(), kept);
    record.trace[kept] = '\0';
}

std::string RecordedTrace(const RunRecord& record) {
    // The search is bounded, so a trace without a NUL yields all 64 bytes instead of reading on.
    const char* end = std::find(record.trace, record.trace + kRecordedTraceBytes, '\0');
    return "trace '" + std::string(record.trace, end) + "'";
}

std::string OfFunction(const RunRecord& record) {
    return " of function " + std::to_string(record.function);
}

}  // namespace

RunRecord& CurrentRunRecord() {
    return *current;
}

void ReportInto(SharedRun& shared) {
    // Notes made earlier stay in ownRecord; nothing is copied across.
    current = &shared.record;
    OfferReportSlots(shared.reports, std::size(shared.reports), shared.fileOfferEnd);
}

void NoteTrace(std::string_view trace) {
    RunRecord& record = CurrentRunRecord();
    record.context = static_cast<std::uint32_t>(CallContext::Trace);
    CopyTrace(record, trace);
}

void NoteTraceOfFunction(std::string_view trace, std::int32_t function) {
    RunRecord& record = CurrentRunRecord();
    record.context = static_cast<std::uint32_t>(CallContext::TraceOfFunction);
    record.function = function;
    CopyTrace(record, trace);
}

void NoteOutcome(RunOutcome outcome) {
    CurrentRunRecord().outcome = static_cast<std::uint32_t>(outcome);
}

std::string DescribeCallContext(const RunRecord& record) {
    switch (static_cast<CallContext>(record.context)) {
        case CallContext::None:
            return {};
        case CallContext::Function:
            return "function " + std::to_string(record.function);
        case CallContext::Scan:
            return "scan " + std::to_string(record.scan) + OfFunction(record);
        case CallContext::Trace:
            return RecordedTrace(record);
        case CallContext::TraceOfFunction:
            return RecordedTrace(record) + OfFunction(record);
    }
    // Reached when context matches no enumerator, such as 9.
    return {};
}

}  // namespace msexport
