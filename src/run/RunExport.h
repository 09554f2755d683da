#pragma once

namespace msexport {

// One unattended pass: asks the host which data file its sample list designates and writes the
// spectrum file, then the trace file. Any failure propagates as an exception naming it.
void RunExport();

}  // namespace msexport
