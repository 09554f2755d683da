#pragma once

// A program run in a child process under resource limits, as a host would start it: a bound on
// processor time and on memory set with setrlimit, a wall-clock bound for a child that waits
// without using the processor, and its standard error kept.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace hostkit::test_support {

struct ChildLimits {
    unsigned cpuSeconds = 2;
    unsigned wallSeconds = 20;  // only a child that waits for ever comes near it
    std::size_t memoryBytes = std::size_t{256} << 20;
    bool unprivileged = false;  // run as nobody when started as root, so file modes apply
};

struct ChildOutcome {
    bool exited = false;  // else ended by `signal`
    int exitStatus = -1;
    int signal = 0;
    long peakResidentKiB = 0;
    std::string standardError;
};

ChildOutcome RunLimitedChild(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment,
                             const std::filesystem::path& directory, const ChildLimits& limits);

// The outcome as a failure message names it: "exit status 3", "signal 24 (CPU time limit
// exceeded)", with the peak memory.
std::string DescribeOutcome(const ChildOutcome& outcome);

// Builds with AddressSanitizer reserve terabytes of address space for their shadow memory, so an
// address-space limit cannot apply to them; their peak resident memory is checked instead.
bool AddressSpaceLimitApplies();

// The peak resident memory a child may reach under `limits`: the limit itself, or twice it under
// AddressSanitizer, whose shadow memory and quarantine of freed blocks stay resident beside the
// program's own.
long PeakMemoryAllowedKiB(const ChildLimits& limits);

}  // namespace hostkit::test_support
