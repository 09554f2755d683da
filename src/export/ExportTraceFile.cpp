/*
 * Writes the trace report in two phases over one open file: first the values of each trace, then
 * the peaks found in it. ExportTraceFile makes the trace list and reads the function count once,
 * and both phases share them. The list is passed on as the first phase left it, so texts the
 * raw-data library rewrote there reach the second phase, which also closes the file.
 */
#include "export/ExportTraceFile.h"

#include <string>

#include "export/ReportPatterns.h"
#include "export/ValueArrays.h"
#include "export/WritePeakReport.h"
#include "host/RawData.h"
#include "report/ReportLine.h"
#include "run/RunRecord.h"

namespace msexport {

namespace {

constexpr std::int32_t kFirstScan = 1;
// The longest value line: three numbers, two separators and the line end. It has to match what the
// lambda in WriteTraceData appends.
constexpr std::size_t kValueLineBytes =
    3 * kMaxNumberLength + 2 * kColumnSeparator.size() + kLineEnd.size();

std::string TraceName(const std::string& trace, std::int32_t function) {
    return "trace '" + trace + "' of function " + std::to_string(function);
}

}  // namespace

void WriteTraceData(ReportFile& file, DataFileRef& reference, TraceList& traces,
                    std::int16_t functionCount, DecimalMark mark) {
    ReportLine line(file, mark);
    ValueArrays<3> arrays;
    for (std::string& trace : traces) {
        // Written before the library sees the text, so a rewrite by RawLoadTrace does not show in
        // this heading, only in later uses of the entry.
        file.WriteLine(trace);
        for (std::int32_t function = 1; function <= functionCount; ++function) {
            // The scan count and the trace are both read for the function set in the reference, so
            // this comes first.
            SetFunctionNumber(reference, static_cast<std::int16_t>(function));
            NoteTraceOfFunction(trace, function);
            const std::int32_t scans = RawFunctionScanCount(reference);
            // Sizes all three arrays before their addresses are taken, since resizing may move
            // them. With 0 scans they hold one element each and only the "Function" line is
            // written.
            arrays.Prepare(scans, "scans", [&] { return TraceName(trace, function); });
            float* a = arrays[0];
            float* b = arrays[1];
            float* c = arrays[2];
            RawLoadTrace(reference, trace, kAnyProcess, kFirstScan, scans, a, b, c);

            line.Text("Function ").Integer(function, kFunctionNumberPattern).End();
            file.WriteLines(static_cast<std::size_t>(scans), kValueLineBytes,
                            [a, b, c, mark](char* out, std::size_t j) {
                                out = AppendNumber(out, a[j], kTraceFirstColumnPattern, mark);
                                out = AppendText(out, kColumnSeparator);
                                out = AppendNumber(out, b[j], kTraceSecondColumnPattern, mark);
                                out = AppendText(out, kColumnSeparator);
                                out = AppendNumber(out, c[j], kTraceThirdColumnPattern, mark);
                                return AppendLineEnd(out);
                            });
        }
    }
}

void ExportTraceFile(DataFileRef& reference, DecimalMark mark) {
    ReportFile file(OutputBasePath(reference) + "pkdet.txt");
    TraceList traces = MakeTraceList();
    RawHeader header{};
    NoteNoContext();
    RawLoadHeader(reference, header);
    const std::int16_t functionCount = header.functionCount;

    WriteTraceData(file, reference, traces, functionCount, mark);
    // Must come last: it closes the file, and it classifies the trace texts as the first phase
    // left them.
    WritePeakReport(file, reference, traces, functionCount, mark);
}

}  // namespace msexport
