#pragma once

namespace hostkit {

// The threads the reader starts beside the caller's: one per core the process may run on beyond
// the caller's own (at most eight), none when it may run on one core only.
unsigned WorkerThreadsForThisProcess();

}  // namespace hostkit
