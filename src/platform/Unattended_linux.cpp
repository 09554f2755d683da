#include "platform/Unattended.h"

#include <signal.h>

namespace msexport::platform {

// Linux shows no dialogs on loader failures. A file-size limit would end the process with
// SIGXFSZ; ignored, the write fails with EFBIG and the error line names the file.
void PrepareUnattendedRun() {
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace msexport::platform
