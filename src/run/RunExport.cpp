#include "run/RunExport.h"

#include "export/ExportSpectra.h"
#include "export/ExportTraceFile.h"
#include "host/HostBridge.h"
#include "platform/UserDecimalMark.h"
#include "run/DataFileRef.h"

namespace msexport {

void RunExport() {
    // The regional settings are read once, before anything is written.
    const DecimalMark mark = platform::UserDecimalMark();
    // The libraries may write any field of the reference; what they write is seen by every later
    // call, so one record serves the whole run.
    DataFileRef reference{};
    HostCurrentDataFile(reference);
    ExportSpectra(reference, mark);
    ExportTraceFile(reference, mark);
}

}  // namespace msexport
