#pragma once

#include <cstdint>

#include "export/TraceList.h"
#include "report/DecimalMark.h"
#include "report/ReportFile.h"
#include "run/DataFileRef.h"

namespace msexport {

// The second phase of the trace file: for each trace and function, the peaks the integration
// library finds, one line each. Closes the file.
void WritePeakReport(ReportFile& file, DataFileRef& reference, const TraceList& traces,
                     std::int16_t functionCount, DecimalMark mark);

}  // namespace msexport
