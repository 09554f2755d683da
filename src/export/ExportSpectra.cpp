/*
 * Dumps every spectrum of a data file as text, function by function and scan by scan.
 * ExportSpectra takes the function count from the raw header and drives one SpectrumWriter, whose
 * statistics and value arrays are reused from scan to scan. For each scan the statistics give the
 * point count, the count sizes the arrays, and the library fills them before a heading and the
 * point lines are written. The steps depend on each other in that order.
 */
#include "export/ExportSpectra.h"

#include "export/ReportPatterns.h"
#include "export/ValueArrays.h"
#include "host/RawData.h"
#include "report/ReportFile.h"
#include "report/ReportLine.h"
#include "run/RunRecord.h"

namespace msexport {

namespace {

constexpr std::int32_t kFirstPoint = 1;

std::string ScanName(std::int32_t function, std::int64_t scan) {
    return "scan " + std::to_string(scan) + " of function " + std::to_string(function);
}

class SpectrumWriter {
  public:
    SpectrumWriter(DataFileRef& reference, ReportFile& file, DecimalMark mark)
        : reference_(reference), file_(file), mark_(mark), line_(file, mark) {}

    void WriteFunction(std::int16_t function) {
        // The library calls take no function argument: the reference carries it, so it has to be
        // set before the scan count and the scans are read.
        SetFunctionNumber(reference_, function);
        NoteFunction(function);
        const std::int32_t scans = RawFunctionScanCount(reference_);
        // The loop variable is wider than the count so that a count of INT32_MAX still ends.
        for (std::int64_t scan = 1; scan <= scans; ++scan) {
            WriteScan(function, static_cast<std::int32_t>(scan));
        }
    }

  private:
    void WriteScan(std::int16_t function, std::int32_t scan) {
        NoteScan(function, scan);
        RawLoadScanStats(reference_, scan, kAnyProcess, stats_);
        // A statistics read that writes nothing leaves the previous scan's count, which is used.
        const std::int32_t points = stats_.pointCount;
        // Throws on a negative or too large count before the library can write anything. With 0
        // points each array still has one element, and the scan gets a heading without lines.
        arrays_.Prepare(points, "points", [&] { return ScanName(function, scan); });
        // Fetched anew for each scan, because Prepare may have moved the storage.
        float* masses = arrays_[0];
        float* intensities = arrays_[1];
        RawLoadSpectrum(reference_, scan, kAnyProcess, kFirstPoint, points, masses, intensities);

        line_.Text("Function ")
            .Integer(function, kFunctionNumberPattern)
            .Text("  Scan ")
            .Integer(scan, kScanNumberPattern)
            .End();
        WritePointLines(file_, masses, intensities, static_cast<std::size_t>(points), mark_);
    }

    DataFileRef& reference_;
    ReportFile& file_;
    DecimalMark mark_;
    ReportLine line_;
    ScanStats stats_{};
    ValueArrays<2> arrays_;
};

}  // namespace

void WritePointLines(ReportFile& file, const float* first, const float* second, std::size_t points,
                     DecimalMark mark) {
    // The longest line the lambda below can write: two numbers, one separator, one line end. A
    // further column must be added here too.
    constexpr std::size_t kPointLineBytes =
        2 * kMaxNumberLength + kColumnSeparator.size() + kLineEnd.size();
    file.WriteLines(points, kPointLineBytes, [first, second, mark](char* out, std::size_t i) {
        out = AppendNumber(out, first[i], kSpectrumValuePattern, mark);
        out = AppendText(out, kColumnSeparator);
        out = AppendNumber(out, second[i], kSpectrumValuePattern, mark);
        return AppendLineEnd(out);
    });
}

void ExportSpectra(DataFileRef& reference, DecimalMark mark) {
    ReportFile file(OutputBasePath(reference) + ".txt");
    RawHeader header{};
    RawLoadHeader(reference, header);
    const std::int16_t functionCount = header.functionCount;

    SpectrumWriter writer(reference, file, mark);
    // The counter is wider than the 16-bit count, so a count of 32767 still ends the loop; the
    // cast loses nothing, as the value never exceeds the count.
    for (std::int32_t function = 1; function <= functionCount; ++function) {
        writer.WriteFunction(static_cast<std::int16_t>(function));
    }
    // Reached only once every function is written; an exception on the way skips it.
    file.Close();
}

}  // namespace msexport
