#pragma once

#include <cstdint>
#include <string>

#include "host/RawHeader.h"
#include "host/ScanStats.h"
#include "run/DataFileRef.h"

namespace msexport {

// The process number of a scan or trace read that asks for no particular process.
inline constexpr std::int32_t kAnyProcess = -1;

// The operations of the host's raw-data library, with its own arguments in its own order. Each is
// bound at its first call. Texts go as writable copies and take back what the library left.

std::int16_t RawLoadHeader(DataFileRef& reference, RawHeader& header);
std::int32_t RawFunctionScanCount(DataFileRef& reference);
void RawLoadScanStats(DataFileRef& reference, std::int32_t scan, std::int32_t process,
                      ScanStats& stats);
void RawLoadSpectrum(DataFileRef& reference, std::int32_t scan, std::int32_t process,
                     std::int32_t firstPoint, std::int32_t pointCount, float* first, float* second);
std::int32_t RawLoadTrace(DataFileRef& reference, std::string& text, std::int32_t process,
                          std::int32_t firstScan, std::int32_t scanCount, float* first,
                          float* second, float* third);
std::int16_t RawIsAnalogText(std::string& text);
std::int16_t RawMassesFromText(std::string& text, void* firstMassSlot, std::int32_t capacity,
                               std::int32_t* scratch);

}  // namespace msexport
