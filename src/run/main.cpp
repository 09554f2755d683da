// msexport: exports the data file that the host's sample list designates. It reads no arguments
// and no settings. Exit status 0 after a complete run; 1 after a failure, reported as one line
// on standard error.
//
// The export runs in a worker process watched by this one, because a host library may end the
// process from inside any call, in ways no code of that process survives; the supervisor turns
// every such ending into the error line and a failure status.

#include <exception>
#include <new>

#include "platform/StandardStreams.h"
#include "platform/Supervisor.h"
#include "platform/Unattended.h"
#include "run/RunExport.h"
#include "run/RunRecord.h"

namespace {

int ReportFailure(const char* what) {
    msexport::platform::ReportErrorLine(what);
    return 1;
}

// Runs in the worker, which main prepared before it became one.
int ExportAsWorker() {
    try {
        msexport::RunExport();
        msexport::NoteOutcome(msexport::RunOutcome::Completed);
        return 0;
    } catch (const std::bad_alloc&) {
        ReportFailure("out of memory");
    } catch (const std::exception& failure) {
        ReportFailure(failure.what());
    } catch (...) {
        ReportFailure("unknown failure");
    }
    msexport::NoteOutcome(msexport::RunOutcome::FailureReported);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    msexport::platform::OpenStandardStreams();
    try {
        msexport::platform::PrepareUnattendedRun();
        return msexport::platform::RunSupervised(argc, argv, &ExportAsWorker);
    } catch (const std::exception& failure) {
        return ReportFailure(failure.what());
    }
}
