#pragma once

#include <cstddef>

#include "report/DecimalMark.h"
#include "report/ReportFile.h"
#include "run/DataFileRef.h"

namespace msexport {

// Writes <base>.txt: a heading for every scan of every acquisition function, then one line per
// point of its spectrum.
void ExportSpectra(DataFileRef& reference, DecimalMark mark);

// The point lines of one scan: element i of each array with the spectrum pattern, separated.
void WritePointLines(ReportFile& file, const float* first, const float* second, std::size_t points,
                     DecimalMark mark);

}  // namespace msexport
