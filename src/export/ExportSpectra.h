#pragma once

#include "platform/DecimalSeparator.h"
#include "run/DataFileRef.h"

namespace msexport {

// Writes <base>.txt: a heading for every scan of every acquisition function, then one line per
// point of its spectrum.
void ExportSpectra(DataFileRef& reference, DecimalMark mark);

}  // namespace msexport
