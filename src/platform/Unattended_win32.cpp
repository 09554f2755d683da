/*
 * Sets the process-wide error mode, which child processes inherit by default.
 */
#include "platform/Unattended.h"

#include <windows.h>

namespace msexport::platform {

void PrepareUnattendedRun() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace msexport::platform
