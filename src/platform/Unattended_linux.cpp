#include "platform/Unattended.h"

#include <signal.h>

namespace msexport::platform {

// Linux shows no dialogs on loader failures. A file-size limit would end the process with
// SIGXFSZ; ignored, the write fails with EFBIG and the error line names the file. A closed pipe
// as standard error would end it with SIGPIPE at the error line; ignored, that write fails
// quietly and the run still ends with its failure status. The worker inherits both.
void PrepareUnattendedRun() {
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace msexport::platform
