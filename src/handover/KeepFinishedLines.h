#pragma once

#include <string>

#include "run/RunRecord.h"

namespace msexport {

// In the supervisor, once the worker ended: makes each report file the worker left open into the
// lines it had finished before its last library call, from the slot it shared. Empty when every
// file is as it should be, otherwise "; " and what could not be kept where, for the end of the
// error line.
std::string KeepFinishedLines(const SharedRun& shared);

}  // namespace msexport
