#pragma once

namespace msexport::platform {

// Runs `work` (the whole export, returning the exit status) in a worker process that this one
// starts and watches: the worker reports each library call into a record both processes share,
// so however the worker ends (returning, a library's exit or _exit with any status, abort, a
// fault, a kill) this process learns it and ends the run with the right status and, unless the
// worker already printed it, the error line. The worker shares this process's standard streams
// and dies with it. Returns the run's exit status; throws when the worker cannot be started.
int RunSupervised(int argc, char** argv, int (*work)());

}  // namespace msexport::platform
