#include "export/ExportSpectra.h"

#include "export/ReportPatterns.h"
#include "export/ValueArrays.h"
#include "host/RawData.h"
#include "report/ReportFile.h"
#include "report/ReportLine.h"
#include "run/RunRecord.h"

namespace msexport {

namespace {

constexpr std::int32_t kAnyProcess = -1;
constexpr std::int32_t kFirstPoint = 1;

std::string ScanName(std::int32_t function, std::int64_t scan) {
    return "scan " + std::to_string(scan) + " of function " + std::to_string(function);
}

class SpectrumWriter {
  public:
    SpectrumWriter(DataFileRef& reference, ReportFile& file, DecimalMark mark)
        : reference_(reference), line_(file, mark) {}

    void WriteFunction(std::int16_t function) {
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
        arrays_.Prepare(points, "points", [&] { return ScanName(function, scan); });
        float* masses = arrays_[0];
        float* intensities = arrays_[1];
        RawLoadSpectrum(reference_, scan, kAnyProcess, kFirstPoint, points, masses, intensities);

        line_.Text("Function ")
            .Integer(function, kFunctionNumberPattern)
            .Text("  Scan ")
            .Integer(scan, kScanNumberPattern)
            .End();
        for (std::int32_t i = 0; i < points; ++i) {
            line_.Decimal(masses[i], kSpectrumValuePattern)
                .Text(kColumnSeparator)
                .Decimal(intensities[i], kSpectrumValuePattern)
                .End();
        }
    }

    DataFileRef& reference_;
    ReportLine line_;
    ScanStats stats_{};
    ValueArrays<2> arrays_;
};

}  // namespace

void ExportSpectra(DataFileRef& reference, DecimalMark mark) {
    ReportFile file(OutputBasePath(reference) + ".txt");
    RawHeader header{};
    RawLoadHeader(reference, header);
    const std::int16_t functionCount = header.functionCount;

    SpectrumWriter writer(reference, file, mark);
    for (std::int32_t function = 1; function <= functionCount; ++function) {
        writer.WriteFunction(static_cast<std::int16_t>(function));
    }
    file.Close();
}

}  // namespace msexport
