#pragma once

#include <cstdint>

#include "export/TraceList.h"
#include "report/DecimalMark.h"
#include "report/ReportFile.h"
#include "run/DataFileRef.h"

namespace msexport {

// Writes <base>pkdet.txt: the chromatograms of every trace and function, then the peaks the
// integration library finds in them.
void ExportTraceFile(DataFileRef& reference, DecimalMark mark);

// The first phase: each trace's values across every scan of every function.
void WriteTraceData(ReportFile& file, DataFileRef& reference, TraceList& traces,
                    std::int16_t functionCount, DecimalMark mark);

}  // namespace msexport
