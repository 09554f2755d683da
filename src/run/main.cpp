// msexport: exports the data file that the host's sample list designates. It reads no arguments
// and no settings. Exit status 0 after a complete run; 1 after a failure, reported as one line
// on standard error.

#include <cstdio>
#include <exception>
#include <new>

#include "platform/Unattended.h"
#include "run/RunExport.h"

namespace {

int ReportFailure(const char* what) {
    std::fprintf(stderr, "msexport: error: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    try {
        msexport::platform::PrepareUnattendedRun();
        msexport::RunExport();
        return 0;
    } catch (const std::bad_alloc&) {
        return ReportFailure("out of memory");
    } catch (const std::exception& failure) {
        return ReportFailure(failure.what());
    } catch (...) {
        return ReportFailure("unknown failure");
    }
}
