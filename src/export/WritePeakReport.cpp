/*
 * Lists the peaks that the integration library finds in each trace and function, then closes the
 * report. One PeakReportWriter serves all traces, because its parameters, descriptor and last peak
 * result carry over from call to call. For each trace it writes a heading, loads the parameters
 * and classifies the text; for each function it runs the search, locks the returned block, checks
 * the count against the block's size, prints the records and unlocks.
 */
#include "export/WritePeakReport.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "export/ClassifyTraceDesc.h"
#include "export/ReportPatterns.h"
#include "host/PeakRecord.h"
#include "host/RawData.h"
#include "host/Trelmo.h"
#include "platform/HostWindowCalls.h"
#include "report/ReportLine.h"
#include "run/RunRecord.h"

namespace msexport {

namespace {

constexpr const char* kParameterSetName = "ChrIntegrate";

// What the integration library hands back across calls. A call that writes nothing leaves the
// previous block and count in force, so these live for the whole phase and are never reset.
struct PeakResult {
    platform::MemoryHandle block = 0;
    std::int32_t count = 0;
    std::int32_t spare = 0;
};

class PeakReportWriter {
  public:
    PeakReportWriter(ReportFile& file, DataFileRef& reference, DecimalMark mark)
        : file_(file), reference_(reference), line_(file, mark), owner_(platform::ActiveWindow()) {}

    void WriteTrace(const std::string& trace, std::int16_t functionCount) {
        file_.WriteLine(trace);
        NoteTrace(trace);
        PeakLoadParams(kParameterSetName, params_);
        // A text that names nothing keeps the previous trace's kind, as the host does.
        ClassifyTraceDesc(trace, descriptor_);
        for (std::int32_t function = 1; function <= functionCount; ++function) {
            WriteFunction(trace, static_cast<std::int16_t>(function));
        }
    }

  private:
    void WriteFunction(const std::string& trace, std::int16_t function) {
        SetFunctionNumber(reference_, function);
        NoteTraceOfFunction(trace, function);
        RawFunctionScanCount(reference_);
        PeakFindInTrace(owner_, reference_, descriptor_, &result_.block, &result_.count,
                        &result_.spare, params_, 0, 0, 0);
        const auto* base = static_cast<const std::byte*>(platform::LockMemoryBlock(result_.block));
        // No address is accepted when the count is 0 or less: the loop below then never runs and
        // base is not read. With a positive count it would be read through null, so the run ends
        // here.
        if (base == nullptr && result_.count > 0) {
            throw std::runtime_error("Trelmo: the peak block of trace '" + trace +
                                     "' in function " + std::to_string(function) +
                                     " locks to no address, yet it should hold " +
                                     std::to_string(result_.count) + " peaks");
        }
        if (base != nullptr) {
            RequireRoomForCount(trace, function);
        }

        line_.Text("Function ").Integer(function, kFunctionNumberPattern).End();
        // Peaks are numbered from 1 but stored from 0: peak 3 is read at 2 * sizeof(PeakRecord). A
        // negative count passes the checks above and prints no peaks.
        for (std::int32_t k = 1; k <= result_.count; ++k) {
            PeakRecord peak;
            // Copied out byte by byte, so the record's place in the block need not meet the
            // alignment of PeakRecord.
            std::memcpy(&peak, base + static_cast<std::size_t>(k - 1) * sizeof(PeakRecord),
                        sizeof peak);
            WritePeak(k, peak);
        }
        if (base != nullptr) {
            // Ends the lock only: the handle stays in result_ and its address goes into the next
            // search.
            platform::UnlockMemoryBlock(result_.block);
        }
    }

    // The records read are bounded by the block the library handed back, whatever count it gives.
    void RequireRoomForCount(const std::string& trace, std::int16_t function) const {
        // The division rounds down, so a partial record at the end does not count: a block of two
        // and a half records has room for 2, and a reported count of 3 throws.
        const std::size_t capacity = platform::MemoryBlockSize(result_.block) / sizeof(PeakRecord);
        if (result_.count > 0 && static_cast<std::size_t>(result_.count) > capacity) {
            // The throw leaves WriteFunction before its own unlock, so the lock is released here.
            // Call this only while the block is locked.
            platform::UnlockMemoryBlock(result_.block);
            throw std::out_of_range(
                "Trelmo: trace '" + trace + "' of function " + std::to_string(function) +
                ": the integration library reports " + std::to_string(result_.count) +
                " peaks in a block that holds " + std::to_string(capacity));
        }
    }

    void WritePeak(std::int32_t number, const PeakRecord& peak) {
        line_.Text("Peak # ")
            .Integer(number, kPeakNumberPattern)
            .Text("  Top ")
            .Decimal(peak.top, kPeakValuePattern)
            .Text("   Height ")
            .Decimal(peak.height, kPeakValuePattern)
            .Text("   Area ")
            .Decimal(peak.area, kPeakValuePattern)
            .End();
    }

    ReportFile& file_;
    DataFileRef& reference_;
    ReportLine line_;
    platform::WindowHandle owner_;
    IntegrationParams params_{};
    // Starts zeroed, which is TraceKindTic: should the very first text name no trace, the search
    // would run with that kind.
    ChroDesc descriptor_{};
    PeakResult result_;
};

}  // namespace

void WritePeakReport(ReportFile& file, DataFileRef& reference, const TraceList& traces,
                     std::int16_t functionCount, DecimalMark mark) {
    PeakReportWriter writer(file, reference, mark);
    for (const std::string& trace : traces) {
        writer.WriteTrace(trace, functionCount);
    }
    file.Close();
}

}  // namespace msexport
