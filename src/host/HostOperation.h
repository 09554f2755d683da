#pragma once

#include <cstdint>

namespace msexport {

// Every operation the program calls in the host's libraries, as a small number: the supervisor
// learns from the worker which one was running without any text crossing between the processes.
enum class HostOperation : std::uint8_t {
    HostCurrentDataFile,
    RawLoadHeader,
    RawFunctionScanCount,
    RawLoadScanStats,
    RawLoadSpectrum,
    RawLoadTrace,
    RawIsAnalogText,
    RawMassesFromText,
    PeakLoadParams,
    PeakFindInTrace,
};

inline constexpr std::uint32_t kHostOperationCount = 10;

// The exported name the operation is bound by, and the base name of its library ("RawData").
// Null for a number that names no operation.
const char* OperationName(std::uint32_t operation);
const char* LibraryNameOf(std::uint32_t operation);

inline std::uint32_t OperationNumber(HostOperation operation) {
    return static_cast<std::uint32_t>(operation);
}

}  // namespace msexport
