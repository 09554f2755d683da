#pragma once

#include <cstdint>
#include <string>

#include "run/RunRecord.h"

namespace msexport {

// How the worker process ended, as the system told the supervisor.
struct WorkerEnd {
    // It ended by an exit call or by returning, with `status`; otherwise by a fault or a kill.
    bool exited;
    std::uint32_t status;
    // "with status 0", "with a segmentation fault (SIGSEGV)", "with exception 0xC0000005 (...)".
    std::string how;
};

// What ended the run, in the words of its error line: "RawData ended the process during
// RawLoadSpectrum (scan 300 of function 1) with status 0".
std::string DescribeWorkerEnding(const RunRecord& record, const WorkerEnd& end);

// The run was stopped at the request of whoever started it: "the run was stopped with a
// termination request (SIGTERM) during RawData's RawLoadSpectrum (scan 3 of function 1)".
std::string DescribeStop(const RunRecord& record, const std::string& how);

// The exit status of the supervised run. Success only when the worker completed both files and
// then exited with status 0; a worker that printed its own error line and exited with status 1
// passes that on; every other ending prints the line describing it and gives status 1.
// The files are made whole first (KeepFinishedLines).
int ConcludeSupervisedRun(const SharedRun& shared, const WorkerEnd& end);

}  // namespace msexport
